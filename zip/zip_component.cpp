/*
 * Collects file paths and packs them into one zip archive. AddFile builds the list, and
 * MakeArchive streams it through a ZipWriter into a temporary file, lets the epilogue add entries
 * made in memory, and moves the finished file into place. The first failure skips the remaining
 * packing steps and decides the result code. The list survives MakeArchive; SetOptions clears it.
 */
#include "zip/zip_component.h"

#include <algorithm>
#include <cwctype>
#include <exception>

#include "platform/files.h"
#include "util/paths.h"
#include "zip/zip_writer.h"

namespace quillon {
namespace {

// Windows compares file names without letter case; so do extractors that
// unpack onto it.
std::wstring FoldCase(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& ch : folded) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  return folded;
}

ZipResult ToResult(ZipWriteStatus status) {
  switch (status) {
    case ZipWriteStatus::Ok:
      return ZipResult::Ok;
    case ZipWriteStatus::InputUnreadable:
      return ZipResult::InputUnreadable;
    case ZipWriteStatus::WriteFailed:
      return ZipResult::WriteFailed;
    case ZipWriteStatus::CompressionFailed:
      return ZipResult::CompressionFailed;
  }
  return ZipResult::WriteFailed;
}

}  // namespace

void ZipComponent::SetOptions(const ZipOptions& options) {
  options_ = options;
  // The archive path is cleared below as well, so SetOptions has to come before AddFile and
  // SetArchivePath.
  files_.clear();
  names_folded_.clear();
  archive_path_.clear();
}

void ZipComponent::AddFile(const std::wstring& path) {
  if (path.empty()) return;
  std::wstring folded = FoldCase(FileNameFromPath(path));
  // Only the file name counts, not the folder: after C:\a\Log.txt, D:\b\LOG.TXT is dropped and the
  // caller is not told.
  if (std::find(names_folded_.begin(), names_folded_.end(), folded) != names_folded_.end()) return;
  names_folded_.push_back(std::move(folded));
  files_.push_back(path);
}

void ZipComponent::SetArchivePath(const std::wstring& path) { archive_path_ = path; }

ZipResult ZipComponent::MakeArchive(const ArchiveEpilogue& epilogue) {
  packed_.clear();
  if (files_.empty()) return ZipResult::NothingToAdd;
  if (archive_path_.empty()) return ZipResult::CannotCreate;
  const std::wstring temp_path = archive_path_ + L".tmp";
  auto out = platform::OutputFile::Create(temp_path);
  if (!out) return ZipResult::CannotCreate;

  ZipResult result = ZipResult::Ok;
  {
    ZipWriter writer(std::move(out), options_.compression_level);
    for (const std::wstring& path : files_) {
      const auto status = writer.AddFile(path, FileNameFromPath(path));
      if (status != ZipWriteStatus::Ok) {
        result = ToResult(status);
        break;
      }
    }
    std::vector<ZipMemoryEntry> extra;
    if (result == ZipResult::Ok && epilogue) {
      // The epilogue's failure (out of memory) is the archive's.
      try {
        // The epilogue is caller code and may throw; turning that into a result code lets the
        // clean-up at the end still run.
        extra = epilogue(writer.packed());
      } catch (const std::exception&) {
        result = ZipResult::CannotCreate;
      }
    }
    if (result == ZipResult::Ok) {
      for (const ZipMemoryEntry& entry : extra) {
        const auto status = writer.AddBytes(entry.bytes, entry.name, entry.when);
        if (status != ZipWriteStatus::Ok) {
          result = ToResult(status);
          break;
        }
      }
    }
    if (result == ZipResult::Ok) result = ToResult(writer.Finish());
    // Taken after a failure too, so packed() is not proof of a complete archive; the result code
    // is.
    packed_ = writer.packed();
  }  // the writer closes the temporary file here
  // Done after the writer's scope ends, because Windows can refuse to move or delete a file that
  // is still open.
  if (result == ZipResult::Ok && !platform::MoveFileReplace(temp_path, archive_path_))
    result = ZipResult::CannotCreate;
  if (result != ZipResult::Ok) platform::DeleteFileNoForce(temp_path);
  return result;
}

}  // namespace quillon
