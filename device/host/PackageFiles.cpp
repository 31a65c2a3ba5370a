/*
 * Replaces or removes a set of files as one step, using hidden sibling names in each target's own
 * folder. PutPackageFiles goes through the set in separate passes: check the targets, copy to
 * "new" names, hard-link the current files to "old" names, rename into place. A pass that fails
 * clears up what the earlier ones made. FilesAside renames targets to "removed" names, and its
 * list of moved pairs is what Delete or Restore then works through and empties.
 */
#include "device/host/PackageFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

namespace corv::host {
namespace fs = std::filesystem;

namespace {

// The hidden name beside a target under which a file waits for its rename.
fs::path Beside(const fs::path& target, const char* purpose) {
  // Staying in the target's folder keeps both names on one filesystem, which rename and hard links
  // need. A target /a/b.dll with purpose "new" gives /a/.b.dll.new.
  return target.parent_path() / ("." + target.filename().string() + "." + purpose);
}

std::string Reason(const std::error_code& error) { return error.message(); }

// A target that exists must be a file: a folder of the same name is the user's, and
// the rename onto it would fail halfway through.
Result<void> CheckTarget(const PlacedFile& placed) {
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link at the target is refused too, while a
  // missing target passes.
  fs::file_status status = fs::symlink_status(placed.target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return Error{"cannot install " + std::string(placed.file->installed) + ": " +
                 placed.target.string() + " is in the way and is not a file"};
  }
  return {};
}

void RemoveAll(const std::vector<fs::path>& files) {
  std::error_code ignored;
  for (const fs::path& file : files) fs::remove(file, ignored);
}

}  // namespace

Result<void> PutPackageFiles(std::span<const PlacedFile> files) {
  for (const PlacedFile& placed : files) {
    if (auto checked = CheckTarget(placed); !checked) return checked;
  }
  std::vector<fs::path> written;
  for (const PlacedFile& placed : files) {
    fs::path staged = Beside(placed.target, "new");
    std::error_code error;
    fs::copy_file(placed.source, staged, fs::copy_options::overwrite_existing, error);
    // copy_file carries over the source's permissions, so the mode is set here; errno is taken at
    // once, before another call can change it.
    if (!error && ::chmod(staged.c_str(), placed.file->program ? 0755 : 0644) != 0) {
      error = std::error_code(errno, std::generic_category());
    }
    if (error) {
      // The failed copy is listed as well, since it may have left a partial file.
      written.push_back(staged);
      RemoveAll(written);
      return Error{"cannot write " + staged.string() + ": " + Reason(error)};
    }
    written.push_back(staged);
  }
  // The files from before keep a second name until every new one is in place, so that
  // a rename that fails can be undone.
  std::vector<fs::path> kept(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(files[i].target, error))) continue;
    kept[i] = Beside(files[i].target, "old");
    // create_hard_link fails if the name exists, so a leftover goes first. A link, unlike a
    // rename, leaves the target in place meanwhile.
    fs::remove(kept[i], error);
    fs::create_hard_link(files[i].target, kept[i], error);
    if (error) {
      RemoveAll(written);
      RemoveAll(kept);
      return Error{"cannot keep " + files[i].target.string() +
                   " while installing: " + Reason(error)};
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    fs::rename(written[i], files[i].target, error);
    if (error) {
      for (std::size_t undo = 0; undo < i; ++undo) {
        std::error_code ignored;
        // An empty kept path means the target did not exist before, so undoing it means deleting
        // the new file.
        if (kept[undo].empty()) {
          fs::remove(files[undo].target, ignored);
        } else {
          fs::rename(kept[undo], files[undo].target, ignored);
        }
      }
      RemoveAll(written);
      RemoveAll(kept);
      return Error{"cannot put " + std::string(files[i].file->installed) +
                   " in place: " + Reason(error)};
    }
  }
  RemoveAll(kept);
  return {};
}

Result<FilesAside> FilesAside::Move(std::span<const PlacedFile> files) {
  FilesAside aside;
  for (const PlacedFile& placed : files) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(placed.target, error))) continue;
    fs::path away = Beside(placed.target, "removed");
    fs::rename(placed.target, away, error);
    if (error) {
      aside.Restore();
      return Error{"cannot remove " + placed.target.string() + ": " + Reason(error)};
    }
    // Recorded only after its rename succeeded, so Restore touches no file that never moved.
    aside.moved.emplace_back(placed.target, away);
  }
  return aside;
}

void FilesAside::Delete() {
  std::error_code ignored;
  for (const auto& [target, away] : moved) fs::remove(away, ignored);
  moved.clear();
}

void FilesAside::Restore() {
  std::error_code ignored;
  for (const auto& [target, away] : moved) fs::rename(away, target, ignored);
  moved.clear();
}

}  // namespace corv::host
