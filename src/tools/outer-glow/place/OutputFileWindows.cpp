// Output placement with Windows calls: links followed to their end, CreateFileW with CREATE_NEW for
// the temporary file, MoveFileExW into place, and the device or pipe itself when the name is one
// (NUL, CON, \\.\pipe\...).
#include "place/OutputTarget.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "place/InterruptCleanup.h"
#include "place/TemporaryNames.h"
#include "WidePath.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// Names tried before giving up: a clash means someone else holds the name, and 64 random bits
// make a second clash in a row all but impossible unless the names are being guessed.
constexpr int kNameAttempts = 100;

std::string LastErrorText() { return std::system_category().message(static_cast<int>(GetLastError())); }

// Writes everything; false with the thread's last error set.
bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes at most 4 GiB - 1 at a time.
    constexpr size_t kMostPerCall = size_t{1} << 30;  // 1 GiB
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - done, kMostPerCall));
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) return false;
    done += wrote;
  }
  return true;
}

// A device or pipe already open for writing gets the bytes as they are.
bool StreamInto(HANDLE device, const std::vector<uint8_t>& bytes, std::string* error) {
  const bool wrote = WriteAll(device, bytes);
  const std::string reason = wrote ? std::string() : LastErrorText();
  CloseHandle(device);
  if (!wrote) *error = "cannot write: " + reason;
  return wrote;
}

}  // namespace

bool FileIdentity(const fs::path& path, std::pair<uint64_t, uint64_t>* identity) {
  // No access asked: only the file's information is read. Backup semantics open folders too.
  HANDLE file = CreateFileW(minihost::LongPathForm(path.wstring()).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return false;
  *identity = {information.dwVolumeSerialNumber,
               uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
  return true;
}

bool StandardInputIdentity(std::pair<uint64_t, uint64_t>* identity) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE || GetFileType(input) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(input, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  *identity = {information.dwVolumeSerialNumber,
               uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
  return true;
}

namespace {

// As many links as Linux follows in one path before it gives up with ELOOP.
constexpr int kMostLinksFollowed = 40;

// The file that writing to `path` reaches: `path` itself, or the end of its chain of symbolic links
// (relative links read from their own folder). False with a message for a loop or an unreadable link.
bool ResolveOutputTarget(const std::string& path, fs::path* target, std::string* error) {
  fs::path current = fs::u8path(path);
  for (int hop = 0; hop <= kMostLinksFollowed; ++hop) {
    std::error_code status;
    const fs::file_status kind = fs::symlink_status(current, status);
    if (status || kind.type() != fs::file_type::symlink) {
      *target = current;
      return true;
    }
    const fs::path link = fs::read_symlink(current, status);
    if (status) {
      *error = "cannot read the link: " + status.message();
      return false;
    }
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  *error = "too many levels of symbolic links";
  return false;
}

// `target` is not a symbolic link (or no longer was when it was resolved). Streams into an
// existing device or pipe, else writes a temporary file beside it and renames it into place.
bool WriteToTarget(const fs::path& target, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::wstring wideTarget = minihost::LongPathForm(target.wstring());
  const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "is a folder";
    return false;
  }
  // Opening an existing name changes nothing in it; what it is decides how it is written.
  HANDLE existing = CreateFileW(wideTarget.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(existing);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return StreamInto(existing, bytes, error);
    CloseHandle(existing);
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const fs::path temporary = folder / fs::u8path(NextTemporaryName());
    const std::wstring wideTemporary = minihost::LongPathForm(temporary.wstring());
    // Announced before it is made, armed the moment it exists: the console handler, on a thread
    // of its own, waits for the outcome.
    std::optional<InFlightFile> inFlight;
    inFlight.emplace(minihost::Utf8(wideTemporary));
    if (inFlight->interrupted()) {
      *error = "interrupted";
      return false;
    }
    // CREATE_NEW fails on any name already there, a link included: the file is always fresh.
    HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      inFlight->Created();
    } else {
      const DWORD createError = GetLastError();
      inFlight.reset();  // nothing of ours at that name
      SetLastError(createError);
    }
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      *error = "cannot create a file in " + folder.u8string() + ": " + LastErrorText();
      return false;
    }
    bool ok = WriteAll(file, bytes);
    std::string reason = ok ? std::string() : LastErrorText();
    if (!CloseHandle(file) && ok) {
      ok = false;
      reason = LastErrorText();
    }
    if (!ok) {
      DeleteFileW(wideTemporary.c_str());
      *error = "cannot write: " + reason;
      return false;
    }
    if (!MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      reason = LastErrorText();
      DeleteFileW(wideTemporary.c_str());
      *error = "cannot rename the finished file into place: " + reason;
      return false;
    }
    return true;
  }
  *error = "cannot create a file in " + folder.u8string() + ": every temporary name tried was taken";
  return false;
}

}  // namespace

bool PlaceOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  fs::path target;
  return ResolveOutputTarget(path, &target, error) && WriteToTarget(target, bytes, error);
}

OutputLanding FindOutputLanding(const std::string& path) {
  OutputLanding landing;
  fs::path target;
  std::string ignored;
  if (!ResolveOutputTarget(path, &target, &ignored)) target = fs::u8path(path);
  std::error_code status;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(target, status), status);
  const fs::path folder = absolute.has_parent_path() ? absolute.parent_path() : fs::path(".");
  std::pair<uint64_t, uint64_t> folderIdentity;
  // NTFS and FAT ignore case: x.png and X.png in one folder are one file, and so are their claims.
  std::wstring key = FileIdentity(folder, &folderIdentity)
                         ? std::to_wstring(folderIdentity.first) + L":" + std::to_wstring(folderIdentity.second) +
                               L"\\" + absolute.filename().wstring()
                         : absolute.wstring();
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.c_str(), static_cast<int>(key.size()),
                                   nullptr, 0, nullptr, nullptr, 0);
  std::wstring upper(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0 && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.c_str(), static_cast<int>(key.size()),
                                  upper.data(), length, nullptr, nullptr, 0) == length) {
    key = upper;
  }
  landing.place = fs::path(key).u8string();
  landing.exists = FileIdentity(absolute, &landing.file);
  return landing;
}

}  // namespace outerglow
