// Whether this thread reads an interface file to write it back as text
// (gw-nibc --decompile): records of classes that the reader does not have
// then stay records, and an image named by a file that is not found is a
// stand-in of that name, so nothing of the file is lost or refused for
// what only the loading program has. While gw-nibc compiles or decompiles,
// layout that would measure text (a box's title band) waits for the load,
// so the program measures nothing and starts no pango thread. Private to
// the kit.
#pragma once

namespace gw::nib {

bool readingForText();
// Reading for text, or building objects for an archive.
bool layoutDeferred();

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

// Defers layout for its scope, while a description's objects are built.
class BuildingForArchive {
 public:
  BuildingForArchive();
  ~BuildingForArchive();
  BuildingForArchive(const BuildingForArchive&) = delete;
  BuildingForArchive& operator=(const BuildingForArchive&) = delete;

 private:
  bool was_;
};

}  // namespace gw::nib
