// A logged stand-in database described through the Informix channel's
// catalog operations, made by joe: customer, orders (a foreign key to
// customer), items (a two-column unique key), a view, notes_log (no unique
// index) and tags (a column that is the only part of two indexes); ann's
// table stock; procedures registered as natives and created by joe (and
// one by ann).
//
//   InformixChannel* channel = describer();   // open, connected as joe
#pragma once

#include <string>
#include <vector>

#include "adaptors/informix/InformixChannel.h"
#include "informix_test_fixture.h"

struct KSArray;
struct OVAttribute;

class InformixCatalogTest : public InformixTest {
 protected:
  void SetUp() override;

  // The texts of the procedures created in SetUp.
  static const std::string kPaymentText;      // add_payment: DEC, INT, LIKE, REFERENCES; two return values
  static const std::string kLongHeaderText;   // long_header: its argument list crosses the 256th character
  static const std::string kNeverClosesText;  // never_closes: its argument list never ends
  static const std::string kAnnText;          // ann_report, made by ann

  // An open channel on a context connected as user (joe: the describer).
  InformixChannel* channelFor(const char* user, const char* password);
  InformixChannel* describer() { return describer_; }
  static void evaluate(InformixChannel* channel, const std::string& sql);

  static std::vector<std::string> strings(KSArray* array);
  // The statements the server was sent since the last reset.
  static std::vector<std::string> sent();

 private:
  InformixChannel* describer_ = nullptr;
};

// "name external-type width precision scale nullable direction" of an
// attribute, for one comparison per attribute.
std::string shape(OVAttribute* attribute);
