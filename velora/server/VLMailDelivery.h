// VLMailDelivery composes a mail from text or from a rendered component
// and hands it to the sending program VLSendMail (the installation root's
// Velora/Executables/VLSendMail), which speaks SMTP to the host of
// "VLSMTPHost" and removes the mail file once the server took the mail. A
// composed mail is header lines, an empty line and the body, with "\n"
// line ends. Header fields holding CR or LF are refused, so no caller's
// value can add a header or a recipient; the mail file is the owner's
// alone. One shared instance serves the process.
//
//   VLMailDelivery* mail = VLMailDelivery::class_()->sharedInstance();
//   mail->composeEmailFrom_to_cc_subject_plainText_send(from, to, nil, subject, text, YES);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;

struct VLMailDelivery : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared instance, made once under a lock.
    Self* sharedInstance() { return ks::send<Self*>(this, ks::sel<"sharedInstance">()); }
  };
  KS_CLASS_FACE(VLMailDelivery)

  // The mail "From, To[, Cc][, Subject], empty line, text"; sent first when asked.
  KSString* composeEmailFrom_to_cc_subject_plainText_send(KSString* from, KSArray* to, KSArray* cc, KSString* subject,
                                                          KSString* text, BOOL send) {
    return ks::send<KSString*>(this, ks::sel<"composeEmailFrom:to:cc:subject:plainText:send:">(), from, to, cc,
                               subject, text, send);
  }
  // The same with the component rendered, complete URLs in its links, as an HTML mail.
  KSString* composeEmailFrom_to_cc_subject_component_send(KSString* from, KSArray* to, KSArray* cc, KSString* subject,
                                                          id component, BOOL send) {
    return ks::send<KSString*>(this, ks::sel<"composeEmailFrom:to:cc:subject:component:send:">(), from, to, cc,
                               subject, component, send);
  }
  // Hands the mail to the sending program; raises when there is none.
  void sendEmail(KSString* mail) { ks::send<void>(this, ks::sel<"sendEmail:">(), mail); }
  void _invokeVLSendMailAt_withEmail(KSString* program, KSString* mail) {
    ks::send<void>(this, ks::sel<"_invokeVLSendMailAt:withEmail:">(), program, mail);
  }
};

namespace velora {
// Where sendEmail: looks for the sending program.
KSString* sendMailProgramPath();
}  // namespace velora
