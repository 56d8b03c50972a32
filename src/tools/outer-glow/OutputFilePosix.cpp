// Output placement with POSIX calls: open(2) with O_EXCL and O_NOFOLLOW for the temporary file,
// rename(2) into place, and a plain open for devices and FIFOs.
#include "OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "InterruptCleanup.h"
#include "TemporaryNames.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// Names tried before giving up: a clash means someone else holds the name, and 64 random bits
// make a second clash in a row all but impossible unless the names are being guessed.
constexpr int kNameAttempts = 100;

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// Writes everything, through short writes and interrupted calls; false with errno set.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// A device, FIFO or socket is written as it stands, the way cp writes to one.
bool StreamInto(const fs::path& target, const std::vector<uint8_t>& bytes, std::string* error) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open for writing: " + ErrnoText(errno);
    return false;
  }
  const bool wrote = WriteAll(fd, bytes);
  const int writeErrno = errno;
  const bool closed = close(fd) == 0;
  if (!wrote || !closed) {
    *error = "cannot write: " + ErrnoText(wrote ? errno : writeErrno);
    return false;
  }
  return true;
}

// The replaced file's owner, group and permission bits on the new one. The owner is set first, as
// a change of owner clears the set-user-ID and set-group-ID bits that the mode then restores. Only
// a privileged process may give a file away; anyone may keep a group they belong to.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  (void)!fchmod(fd, old.st_mode & 07777);
}

}  // namespace

bool FileIdentity(const fs::path& path, std::pair<uint64_t, uint64_t>* identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

bool WriteToTarget(const fs::path& target, const std::vector<uint8_t>& bytes, std::string* error) {
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    *error = "is a folder";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) return StreamInto(target, bytes, error);

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const fs::path temporary = folder / NextTemporaryName();
    std::optional<InFlightFile> inFlight;
    int fd = -1;
    {
      // Announced before it is made, armed the moment it exists; no interrupt reaches this thread
      // in between, and one reaching another thread waits for the outcome.
      InterruptsHeld held;
      inFlight.emplace(temporary.string());
      if (inFlight->interrupted()) {
        *error = "interrupted";
        return false;
      }
      // 0666 less the umask, as any new file; never through a link, never onto a file already there.
      fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        inFlight->Created();
      } else {
        const int openErrno = errno;
        inFlight.reset();  // nothing of ours at that name
        errno = openErrno;
      }
    }
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *error = "cannot create a file in " + folder.string() + ": " + ErrnoText(errno);
      return false;
    }
    const bool wrote = WriteAll(fd, bytes);
    // After the bytes: a write by a process without CAP_FSETID clears the set-ID bits.
    if (wrote && exists) KeepOwnerAndMode(fd, existing);
    int savedErrno = errno;
    const bool closed = close(fd) == 0;
    if (!wrote || !closed) {
      if (wrote) savedErrno = errno;
      unlink(temporary.c_str());
      *error = "cannot write: " + ErrnoText(savedErrno);
      return false;
    }
    // Within one folder a rename replaces the old file in one step.
    if (rename(temporary.c_str(), target.c_str()) != 0) {
      savedErrno = errno;
      unlink(temporary.c_str());
      *error = "cannot rename the finished file into place: " + ErrnoText(savedErrno);
      return false;
    }
    return true;
  }
  *error = "cannot create a file in " + folder.string() + ": every temporary name tried was taken";
  return false;
}

}  // namespace outerglow
