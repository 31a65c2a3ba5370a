// PackageFiles: the files of Corvane's installation package on the device, put in
// place and taken away so that the device never holds half a package. Installing
// writes every new file beside its target and renames them into place only once all
// are written: a program that runs keeps the file it started from, and a failure
// leaves the files from before. Removing moves every file aside first
// and deletes them only once all have moved; when one cannot move, the others move
// back.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"
#include "device/host/CorvanePackage.h"

namespace corv::host {

// A package file's source in the built package and its target on the device's host.
struct PlacedFile {
  const PackageFile* file;
  std::filesystem::path source;
  std::filesystem::path target;
};

// Writes the new files beside their targets, then renames each into place. On any
// failure every target is as it was, and no file is left beside it.
Result<void> PutPackageFiles(std::span<const PlacedFile> files);

// Installed files moved aside for removal: Delete ends the removal, Restore moves
// them back where they were.
class FilesAside {
 public:
  // Moves each existing target aside; when one cannot move, those moved go back and
  // the failure is given.
  static Result<FilesAside> Move(std::span<const PlacedFile> files);

  void Delete();
  void Restore();

 private:
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;  // target, aside
};

}  // namespace corv::host
