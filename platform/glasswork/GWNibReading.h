// Whether this thread reads an interface file to write it back as text
// (gw-nibc --decompile): records of classes that the reader does not have
// then stay records, and an image named by a file that is not found is a
// stand-in of that name, so nothing of the file is lost or refused for
// what only the loading program has. Private to the kit.
#pragma once

namespace gw::nib {

bool readingForText();

// Sets the mode for its scope.
class ReadingForText {
 public:
  ReadingForText();
  ~ReadingForText();
  ReadingForText(const ReadingForText&) = delete;
  ReadingForText& operator=(const ReadingForText&) = delete;

 private:
  bool was_;
};

}  // namespace gw::nib
