// The file upload: its input, the bytes and base name a multipart
// submission pushes, what it leaves alone (another form, a disabled
// upload, a form sent without multipart) and the declarations it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "velora/pages/forms/VLFileUpload.h"
#include "velora/pages/forms/tests/forms_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::S;

constexpr const char kUploadFormHTML[] = "<velorid name=F><velorid name=U/><velorid name=T/></velorid>";
constexpr const char kMultipart[] = "multipart/form-data; boundary=XyZ";

// A multipart body with a text field "t" and, unless fileName is null, a
// file part under field.
std::string multipart(const std::string& field, const char* fileName, const std::string& bytes) {
  std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nhello\r\n";
  if (fileName)
    body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
  return body + "--XyZ--\r\n";
}

class VLFileUploadTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;

  static vltest::FormPage page(const std::string& upload) {
    std::string declarations = "F: VLForm { enctype = \"multipart/form-data\"; };\nU: VLFileUpload { " + upload +
                               " };\nT: VLTextField { name = \"t\"; value = text; };\n";
    vltest::FormPage form(kUploadFormHTML, declarations.c_str(), {{"path", "old.txt"}});
    form.set("bytes", KSData::class_()->dataWithBytes_length("old", 3));
    return form;
  }

  // The bytes under "bytes" as text, "(nil)" or "(not data)".
  static std::string bytes(vltest::FormPage& form) {
    id value = form.page->_values->objectForKey(S("bytes"));
    if (!value) return "(nil)";
    if (!ks::rootFace(value)->isKindOfClass(KSData::class_())) return "(not data)";
    KSData* data = ks::as<KSData>(value);
    return std::string(static_cast<const char*>(data->bytes()), data->length());
  }
};

TEST_F(VLFileUploadTest, WritesAFileInputWithoutAValue) {
  vltest::FormPage form = page("name = \"u\"; data = bytes; filePath = path; value = path;");
  std::string html = form.render();
  EXPECT_NE(html.find("enctype=\"multipart/form-data\""), std::string::npos) << html;
  EXPECT_NE(html.find("<INPUT type=file name=\"u\">"), std::string::npos) << html;
}

TEST_F(VLFileUploadTest, AMultipartSubmissionPushesTheBytesAndTheBaseNameOfTheFile) {
  struct Case {
    const char* sent;  // the file name the browser sent
    const char* path;  // what filePath gets
  } cases[] = {
      {"up.bin", "up.bin"},
      {"C:\\dir\\up.bin", "up.bin"},
      {"/home/u/up.bin", "up.bin"},
      {"..\\..\\etc/up.bin", "up.bin"},
      {"..", "(nil)"},
      {"dir/", "(nil)"},
      {"/home/u/.", "(nil)"},
      {"", "(nil)"},  // no file chosen: the browser sends an empty name and no bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    vltest::FormPage form = page("name = \"u\"; data = bytes; filePath = path;");
    std::string sender = vltest::formIDs(form.render())[0];
    std::string sentBytes = *c.sent ? std::string("GIF\0\r\n--X", 9) : "";
    EXPECT_EQ(form.submit(sender, multipart("u", c.sent, sentBytes), kMultipart), "page");
    EXPECT_EQ(bytes(form), sentBytes);
    EXPECT_EQ(form.value("path"), c.path);
    EXPECT_EQ(form.value("text"), "hello");
  }
}

TEST_F(VLFileUploadTest, WhatCarriesNoUploadForItLeavesBothBindings) {
  struct Case {
    const char* upload;
    bool ownForm;
    std::string body;
    const char* type;
    const char* bytes;
    const char* path;
  } cases[] = {
      // Nothing under the element's name.
      {"name = \"u\"; data = bytes; filePath = path;", true, multipart("other", "a.txt", "abc"), kMultipart, "old",
       "old.txt"},
      // A form sent without multipart carries text: it is no file.
      {"name = \"u\"; data = bytes; filePath = path;", true, "u=up.bin&t=x", "application/x-www-form-urlencoded",
       "old", "old.txt"},
      // A text part under the name, without a file name.
      {"name = \"u\"; data = bytes; filePath = path;", true,
       "--XyZ\r\nContent-Disposition: form-data; name=\"u\"\r\n\r\nplain\r\n--XyZ--\r\n", kMultipart, "old",
       "old.txt"},
      // Disabled, or another form submitted.
      {"name = \"u\"; data = bytes; filePath = path; disabled = YES;", true, multipart("u", "a.txt", "abc"),
       kMultipart, "old", "old.txt"},
      {"name = \"u\"; data = bytes; filePath = path;", false, multipart("u", "a.txt", "abc"), kMultipart, "old",
       "old.txt"},
      // The name binding names the companion too.
      {"name = field; data = bytes; filePath = path;", true, multipart("renamed", "b.txt", "xyz"), kMultipart, "xyz",
       "b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.upload) + " " + c.body);
    vltest::FormPage form = page(c.upload);
    form.set("field", S("renamed"));
    std::string sender = vltest::formIDs(form.render())[0];
    form.submit(c.ownForm ? sender : "0.9", c.body, c.type);
    EXPECT_EQ(bytes(form), c.bytes);
    EXPECT_EQ(form.value("path"), c.path);
  }
}

TEST_F(VLFileUploadTest, BothBindingsMustBeSettable) {
  struct Case {
    std::vector<vltest::Binding> bindings;
    const char* reason;
  } cases[] = {
      {{{"data", "d"}}, "VLFileUpload: 'filePath' attribute not present or is a constant"},
      {{{"filePath", "p"}}, "VLFileUpload: 'data' attribute not present or is a constant"},
      {{{"data", "=x"}, {"filePath", "p"}}, "VLFileUpload: 'data' attribute not present or is a constant"},
      {{{"data", "d"}, {"filePath", "p.@count"}}, "VLFileUpload: 'filePath' attribute not present or is a constant"},
      {{{"data", "d"}, {"filePath", "p"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vltest::buildFailure(VLFileUpload::class_(), c.bindings), c.reason);
}

}  // namespace
