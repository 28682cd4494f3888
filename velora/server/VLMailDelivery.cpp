// Composing and handing over mail. Composition checks every header field
// before it builds anything; handing over checks the SMTP host before the
// mail file exists, and creates that file exclusively, without following a
// link, readable by its owner only. The program is started and not waited
// for: it reports a failed delivery itself and keeps the file then.
#include "velora/server/VLMailDelivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/os/KSTask.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::sel;
using ks::str;

std::mutex sharedLock;
VLMailDelivery* shared = nullptr;

void invalid(KSString* format) { KSException::class_()->raise_format(KSInvalidArgumentException, format); }

// A line break in a header field would end the field and start another.
void checkField(KSString* value) {
  if (!value) return;
  const char* bytes = value->UTF8String();
  for (const char* c = bytes; *c; c++)
    if (*c == '\r' || *c == '\n')
      KSException::class_()->raise_format(
          KSInvalidArgumentException,
          str<"<VLMailDelivery> a sender, recipient or subject may not hold a line break: '%@'">(), value);
}

void checkFields(KSArray* values) {
  uint32_t n = values ? values->count() : 0;
  for (uint32_t i = 0; i < n; i++) {
    id value = values->objectAtIndex(i);
    if (!ks::rootFace(value)->isKindOfClass(KSString::class_()))
      invalid(str<"<VLMailDelivery> recipients must be strings.">());
    checkField(ks::as<KSString>(value));
  }
}

id sharedInstance(Class cls, SEL) {
  std::lock_guard<std::mutex> hold(sharedLock);
  if (!shared) shared = ks::send<VLMailDelivery*>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"init">());
  return shared;
}

KSString* composePlain(VLMailDelivery* self, SEL, KSString* from, KSArray* to, KSArray* cc, KSString* subject,
                       KSString* text, BOOL send) {
  if (!from || !to || !to->count() || !text)
    invalid(str<"<VLMailDelivery> composeEmailFrom:to:cc:subject:plainText: requires non nil sender, destination and "
                "plain text content.">());
  checkField(from);
  checkFields(to);
  checkFields(cc);
  checkField(subject);
  KSMutableString* mail = KSMutableString::class_()->string();
  mail->appendFormat(str<"From: %@\nTo: %@\n">(), from, to->componentsJoinedByString(str<", ">()));
  if (cc && cc->count()) mail->appendFormat(str<"Cc: %@\n">(), cc->componentsJoinedByString(str<", ">()));
  if (subject) mail->appendFormat(str<"Subject: %@\n">(), subject);
  mail->appendFormat(str<"\n%@">(), text);
  if (send) self->sendEmail(mail);
  return mail;
}

KSString* composeComponent(VLMailDelivery* self, SEL, KSString* from, KSArray* to, KSArray* cc, KSString* subject,
                           VLComponent* component, BOOL send) {
  if (!component)
    invalid(str<"<VLMailDelivery> composeEmailFrom:to:cc:subject:component: requires non nil sender, destination and "
                "component.">());
  // The mail is read away from the application: its links must name it whole.
  VLContext* context = component->context();
  if (context) context->_generateCompleteURLs();
  // The session's own setting comes back however the rendering ends.
  struct IDsInURLs {
    VLSession* session;
    BOOL before;
    explicit IDsInURLs(VLSession* s) : session(s), before(s ? s->storesIDsInURLs() : NO) {
      if (session) session->setStoresIDsInURLs(YES);
    }
    ~IDsInURLs() {
      if (session) session->setStoresIDsInURLs(before);
    }
  };
  VLResponse* response = nil;
  {
    IDsInURLs during(context ? context->_session() : nil);
    response = component->generateResponse();
  }
  KSData* content = response->content();
  KSString* html = KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(
      content ? content : KSData::class_()->data(), response->contentEncoding()));
  KSString* plain = self->composeEmailFrom_to_cc_subject_plainText_send(from, to, cc, subject, html ? html : str<"">(),
                                                                        NO);
  KSString* mail = KSString::class_()->stringWithFormat(str<"Content-Type: text/html\n%@">(), plain);
  if (send) self->sendEmail(mail);
  return mail;
}

void sendEmail(VLMailDelivery* self, SEL, KSString* mail) {
  KSString* program = velora::sendMailProgramPath();
  struct stat st;
  if (stat(program->UTF8String(), &st) != 0)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"<VLMailDelivery> cannot sendMail: - unable to locate %@">(), program);
  self->_invokeVLSendMailAt_withEmail(program, mail);
}

void invokeSendMail(VLMailDelivery*, SEL, KSString* program, KSString* mail) {
  KSString* host = VLApplication::class_()->SMTPHost();
  if (!host || !host->length())
    invalid(str<"<VLMailDelivery> cannot sendMail: - no SMTP host is set (the user default VLSMTPHost)">());
  KSString* file = KSString::class_()->stringWithFormat(
      str<"%@/mail-%@">(), KSTemporaryDirectory(), KSProcessInfo::class_()->processInfo()->globallyUniqueString());
  KSMutableArray* arguments = KSMutableArray::class_()->array();
  arguments->addObject(str<"-mailFile">());
  arguments->addObject(file);
  arguments->addObject(str<"-smtpHost">());
  arguments->addObject(host);
  arguments->addObject(str<"-removeFileWhenDone">());
  KSData* bytes = mail->dataUsingEncoding_allowLossyConversion(KSUTF8StringEncoding, YES);
  int fd = open(file->UTF8String(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool saved = fd >= 0;
  const char* at = static_cast<const char*>(bytes->bytes());
  size_t left = bytes->length();
  while (saved && left > 0) {
    ssize_t n = write(fd, at, left);
    if (n <= 0) saved = false;
    else {
      at += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (fd >= 0 && close(fd) != 0) saved = false;
  if (!saved) {
    if (fd >= 0) unlink(file->UTF8String());
    KSException::class_()->raise_format(
        KSInvalidArgumentException, str<"<VLMailDelivery> cannot sendMail: - unable to save temporary mail at %@">(),
        file);
  }
  KSTask::class_()->launchedTaskWithLaunchPath_arguments(program, arguments);
}

}  // namespace

namespace velora {

KSString* sendMailProgramPath() {
  KSArray* roots = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSSystemDomainMask, YES);
  KSString* root = roots && roots->count() ? ks::as<KSString>(roots->lastObject()) : str<"/">();
  // No ".exe" on this platform.
  return KSString::class_()
      ->stringWithFormat(str<"%@/Velora/Executables/VLSendMail">(), root)
      ->stringByStandardizingPath();
}

}  // namespace velora

KS_CLASS_DEFINITION(VLMailDelivery, KSObject);
KS_REGISTER_CLASS(VLMailDelivery,
                  {
                      ks::method<composePlain>("composeEmailFrom:to:cc:subject:plainText:send:"),
                      ks::method<composeComponent>("composeEmailFrom:to:cc:subject:component:send:"),
                      ks::method<sendEmail>("sendEmail:"),
                      ks::method<invokeSendMail>("_invokeVLSendMailAt:withEmail:"),
                  },
                  {
                      ks::method<sharedInstance>("sharedInstance"),
                  },
                  {});
