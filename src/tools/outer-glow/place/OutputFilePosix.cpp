// Output placement with POSIX calls, every one relative to a descriptor of the output's folder: the
// path walked one name at a time with openat(2), O_PATH and O_NOFOLLOW, an unnamed O_TMPFILE (or an
// exclusively created named file) for the temporary, linkat(2) and renameat(2) into place, and a
// plain open for devices, FIFOs and what /proc leads to.
#include "place/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <system_error>

#include "place/InterruptCleanup.h"
#include "place/TemporaryNames.h"

namespace outerglow {
namespace {

namespace fs = std::filesystem;

// Names tried before giving up: a clash means someone else holds the name, and 64 random bits
// make a second clash in a row all but impossible unless the names are being guessed.
constexpr int kNameAttempts = 100;

// As many links as Linux follows in one path before it gives up with ELOOP.
constexpr int kMostLinksFollowed = 40;
// A link's target is a path, at most PATH_MAX bytes with its terminating zero; one byte more shows
// when a link is longer than that.
constexpr size_t kLinkCapacity = 4096 + 1;

// statfs(2)'s f_type for /proc (PROC_SUPER_MAGIC in <linux/magic.h>).
constexpr decltype(statfs::f_type) kProcFileSystem = 0x9fa0;

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~Descriptor() { Reset(-1); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor now; false with errno set when close(2) reports a late write error.
  bool Close() { return close(Release()) == 0; }

 private:
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int fd_ = -1;
};

// Writes everything, through short writes and interrupted calls; false with errno set (EPIPE for a
// reader that has gone and EFBIG past a file-size limit, as both signals are ignored).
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

// The bytes written into a descriptor as it stands, the way cp writes to a device or FIFO.
bool StreamInto(Descriptor stream, const std::vector<uint8_t>& bytes, std::string* error) {
  if (!stream.valid()) {
    *error = "cannot open for writing: " + ErrnoText(errno);
    return false;
  }
  const bool wrote = WriteAll(stream.get(), bytes);
  const int writeErrno = errno;
  if (!stream.Close() || !wrote) {
    *error = "cannot write: " + ErrnoText(wrote ? errno : writeErrno);
    return false;
  }
  return true;
}

// The names of `path` in order, without empty ones and ".": "a//b/./c" is a, b, c. A trailing
// slash, which asks for a folder, keeps a last ".": "a/" is a, ".".
std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    std::string name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  if (!path.empty() && path.back() == '/') names.push_back(".");
  return names;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

// The kernel's protected-link rule (fs.protected_symlinks): a link in a sticky folder that anyone
// may write to is followed only by its owner or when it belongs to the folder's owner, so that
// nobody can plant a link in /tmp that sends another user's (or root's) write elsewhere.
bool MayFollowLink(int folder, const struct stat& link) {
  struct stat holder {};
  if (fstat(folder, &holder) != 0) return false;
  const bool stickyAndOpenToAll = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return !stickyAndOpenToAll || link.st_uid == geteuid() || link.st_uid == holder.st_uid;
}

bool OnProcFileSystem(int folder) {
  struct statfs system {};
  return fstatfs(folder, &system) == 0 && system.f_type == kProcFileSystem;
}

// Where a path leads: one name in an open folder.
struct Place {
  Descriptor folder;
  std::string folderText;  // the folder as the walk reached it, for messages
  std::string name;        // one name in `folder`; under /proc the rest of the path, slashes and all
  bool throughProc = false;
};

// A walk part-way along a path: the folder reached, held open, and the names still to walk.
struct Walk {
  Descriptor folder;
  std::string folderText;         // the folder as the walk reached it, for messages
  std::deque<std::string> names;  // at least one while the walk goes on
  int linksFollowed = 0;
};

// The walk's start: the root or the working folder, and every name of `path`.
Walk StartWalk(const std::string& path) {
  Walk walk;
  walk.folderText = !path.empty() && path.front() == '/' ? "/" : ".";
  walk.folder = Descriptor(open(walk.folderText.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  walk.names = NamesOf(path);
  if (walk.names.empty()) walk.names.push_back(".");  // "/" or ".": a folder, refused below
  return walk;
}

// Puts the names of the link `name` (held open as `link`) in front of the walk's, from the root
// for an absolute target; false with the message when the link may not or cannot be followed.
bool FollowLink(const Descriptor& link, const std::string& name, const struct stat& status, Walk* walk,
                std::string* error) {
  if (++walk->linksFollowed > kMostLinksFollowed) {
    *error = "too many levels of symbolic links";
    return false;
  }
  if (!MayFollowLink(walk->folder.get(), status)) {
    *error = "refusing to follow the link " + Joined(walk->folderText, name) +
             ": it is in a sticky folder that anyone may write to, and belongs neither to you nor to "
             "the folder's owner";
    return false;
  }
  std::string target(kLinkCapacity, '\0');
  const ssize_t length = readlinkat(link.get(), "", target.data(), target.size());
  if (length < 0 || static_cast<size_t>(length) >= target.size()) {
    *error = "cannot read the link " + Joined(walk->folderText, name) + ": " +
             ErrnoText(length < 0 ? errno : ENAMETOOLONG);
    return false;
  }
  target.resize(static_cast<size_t>(length));
  std::deque<std::string> hop = NamesOf(target);
  walk->names.insert(walk->names.begin(), hop.begin(), hop.end());
  if (!target.empty() && target.front() == '/') {
    walk->folderText = "/";
    walk->folder = Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (walk->names.empty()) walk->names.push_back(".");  // a link to "/" or "."
  return true;
}

// Walks `path` as the kernel would, one name at a time against open folders, and applies the
// protected-link rule to every link on the way, the folders' included. The kernel applies that rule
// only where the system's setting asks for it (and some leave it off); walking by hand applies it
// always. Every step is relative to the folder reached so far, so what was checked is what gets
// written, however the folders are moved meanwhile. The walk stops at /proc: its links name open
// descriptors, not paths, and only the kernel can follow them.
bool FindPlace(const std::string& path, Place* place, std::string* error) {
  Walk walk = StartWalk(path);
  std::string finalName;
  for (;;) {  // `walk.names` holds at least one name here
    if (!walk.folder.valid()) {
      *error = "cannot create a file in " + walk.folderText + ": " + ErrnoText(errno);
      return false;
    }
    std::string name = std::move(walk.names.front());
    walk.names.pop_front();
    if (OnProcFileSystem(walk.folder.get())) {
      for (const std::string& next : walk.names) name += "/" + next;
      *place = Place{std::move(walk.folder), std::move(walk.folderText), std::move(name), true};
      return true;
    }
    // The entry itself, never what it links to, held open: the owner checked and the link read, or
    // the folder walked into, are that very entry's, whatever is renamed meanwhile.
    Descriptor entry(openat(walk.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!entry.valid() || fstat(entry.get(), &status) != 0) {
      if (errno == ENOENT && walk.names.empty()) {
        finalName = std::move(name);  // a new file
        break;
      }
      *error = "cannot create a file in " +
               (walk.names.empty() ? walk.folderText : Joined(walk.folderText, name)) + ": " + ErrnoText(errno);
      return false;
    }
    if (S_ISLNK(status.st_mode)) {
      if (!FollowLink(entry, name, status, &walk, error)) return false;
      continue;
    }
    if (walk.names.empty()) {
      finalName = std::move(name);  // the file there now
      break;
    }
    walk.folderText = Joined(walk.folderText, name);
    if (!S_ISDIR(status.st_mode)) {
      *error = "cannot create a file in " + walk.folderText + ": " + ErrnoText(ENOTDIR);
      return false;
    }
    walk.folder = std::move(entry);
  }
  *place = Place{std::move(walk.folder), std::move(walk.folderText), std::move(finalName), false};
  return true;
}

// The replaced file's owner, group and permission bits on the new one, before its first byte. The
// owner is set first, as a change of owner clears the set-user-ID and set-group-ID bits. Only a
// privileged process may give a file away; anyone may keep a group they belong to.
void KeepOwnerAndPermissions(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  (void)!fchmod(fd, old.st_mode & 07777);
}

// A write by a process without CAP_FSETID clears the set-ID bits: they go back on after the bytes.
void KeepSetIdBits(int fd, const struct stat& old) {
  constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;
  if ((old.st_mode & kSetIdBits) != 0) (void)!fchmod(fd, old.st_mode & 07777);
}

// The temporary file beside the final one.
struct Temporary {
  Descriptor file;
  std::string name;  // empty while unnamed
  std::optional<InFlightFile> inFlight;
};

// An unnamed file in `folder`, which the kernel removes when its last descriptor closes, whatever
// ends the process. False with errno set when the file system has no unnamed files.
bool CreateUnnamed(int folder, mode_t mode, Temporary* temporary) {
#if defined(O_TMPFILE)
  if (!UnnamedTemporariesAllowed()) {
    errno = EOPNOTSUPP;
    return false;
  }
  temporary->file = Descriptor(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  return temporary->file.valid();
#else
  (void)folder;
  (void)mode;
  (void)temporary;
  errno = EOPNOTSUPP;
  return false;
#endif
}

// A file under a fresh random name in `folder`, in the table of files in flight from the moment it
// exists. 0 on success, else the errno of the failed create (EEXIST when every name was taken).
int CreateNamed(int folder, mode_t mode, Temporary* temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = NextTemporaryName();
    // Announced before it is made, armed the moment it exists; no signal reaches this thread in
    // between, and one reaching another thread waits for the outcome.
    InterruptsHeld held;
    temporary->inFlight.emplace(folder, name);
    if (temporary->inFlight->interrupted()) {
      temporary->inFlight.reset();  // let go while signals are held: the handler waits for this slot
      return EINTR;
    }
    // Never through a link, never onto a file already there.
    temporary->file =
        Descriptor(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (temporary->file.valid()) {
      temporary->inFlight->Created();
      temporary->name = name;
      return 0;
    }
    const int openErrno = errno;
    temporary->inFlight.reset();  // nothing of ours at that name
    if (openErrno != EEXIST) return openErrno;
  }
  return EEXIST;
}

// Gives the written unnamed file the final name. A name not yet taken is linked to at once; a file
// to replace gets a random name first and is renamed over the old one, as a link never replaces.
// Every name it has is in the table while it is being made, and a signal waits for the outcome.
bool NameUnnamed(const Place& place, const Temporary& temporary, bool replacing, std::string* error) {
  const std::string self = "/proc/self/fd/" + std::to_string(temporary.file.get());
  // /proc/self/fd needs no privilege; AT_EMPTY_PATH is the way without /proc, for those who hold
  // CAP_DAC_READ_SEARCH.
  const auto linkAs = [&](const std::string& name) {
    if (linkat(AT_FDCWD, self.c_str(), place.folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return linkat(temporary.file.get(), "", place.folder.get(), name.c_str(), AT_EMPTY_PATH) == 0;
  };
  InterruptsHeld held;
  if (InterruptHasBegun()) {
    *error = "interrupted";
    return false;
  }
  if (!replacing && linkAs(place.name)) return true;
  if (!replacing && errno != EEXIST) {
    *error = "cannot link the finished file into place: " + ErrnoText(errno);
    return false;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = NextTemporaryName();
    InFlightFile inFlight(place.folder.get(), name);  // creating until it is renamed or removed
    if (inFlight.interrupted()) {
      *error = "interrupted";
      return false;
    }
    if (!linkAs(name)) {
      if (errno == EEXIST) continue;
      *error = "cannot link the finished file into place: " + ErrnoText(errno);
      return false;
    }
    if (renameat(place.folder.get(), name.c_str(), place.folder.get(), place.name.c_str()) != 0) {
      const int renameErrno = errno;
      unlinkat(place.folder.get(), name.c_str(), 0);
      *error = "cannot rename the finished file into place: " + ErrnoText(renameErrno);
      return false;
    }
    return true;
  }
  *error = "cannot name the finished file: every temporary name tried was taken";
  return false;
}

// Renames the written named file over the final name; on failure it is removed.
bool PlaceNamed(const Place& place, Temporary* temporary, std::string* error) {
  InterruptsHeld held;
  if (!temporary->inFlight->BeginPlacing()) {
    *error = "interrupted";  // the handler removes the file
    return false;
  }
  // Within one folder a rename replaces the old file in one step.
  const bool renamed =
      renameat(place.folder.get(), temporary->name.c_str(), place.folder.get(), place.name.c_str()) == 0;
  const int renameErrno = errno;
  if (!renamed) unlinkat(place.folder.get(), temporary->name.c_str(), 0);
  temporary->inFlight.reset();  // let go while signals are held: the handler waits for this slot
  if (!renamed) *error = "cannot rename the finished file into place: " + ErrnoText(renameErrno);
  return renamed;
}

// A file the caller may write in a folder it may not: written over in place and cut to length, as
// cp does. A failure part-way leaves it part-written; no other way keeps the folder untouched.
bool WriteInPlace(const Place& place, const std::vector<uint8_t>& bytes, std::string* error) {
  Descriptor file(openat(place.folder.get(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    *error = "cannot open for writing: " + ErrnoText(errno);
    return false;
  }
  const bool wrote = WriteAll(file.get(), bytes) && ftruncate(file.get(), static_cast<off_t>(bytes.size())) == 0;
  const int writeErrno = errno;
  if (!file.Close() || !wrote) {
    *error = "cannot write in place (the folder takes no new file): " + ErrnoText(wrote ? errno : writeErrno);
    return false;
  }
  return true;
}

// A regular file written beside the final name and given it in one step. `old` is the file it
// replaces, or null for a new name.
bool WriteBeside(const Place& place, const struct stat* old, const std::vector<uint8_t>& bytes, std::string* error) {
  // A new file gets 0666 less the umask from the kernel, its final mode from the start; a replaced
  // one starts with at most its owner's bits and gets the rest with its owner before any byte.
  const mode_t mode = old != nullptr ? (old->st_mode & 0600) : 0666;
  Temporary temporary;
  if (!CreateUnnamed(place.folder.get(), mode, &temporary)) {
    const int unnamedErrno = errno;
    const bool noUnnamedFiles = unnamedErrno == EOPNOTSUPP || unnamedErrno == EISDIR || unnamedErrno == EINVAL;
    const int namedErrno = noUnnamedFiles ? CreateNamed(place.folder.get(), mode, &temporary) : unnamedErrno;
    if (namedErrno != 0) {
      if (old != nullptr && (namedErrno == EACCES || namedErrno == EPERM)) return WriteInPlace(place, bytes, error);
      *error = namedErrno == EINTR  ? std::string("interrupted")
               : namedErrno == EEXIST ? "cannot create a file in " + place.folderText +
                                            ": every temporary name tried was taken"
                                      : "cannot create a file in " + place.folderText + ": " + ErrnoText(namedErrno);
      return false;
    }
  }
  if (old != nullptr) KeepOwnerAndPermissions(temporary.file.get(), *old);
  const bool wrote = WriteAll(temporary.file.get(), bytes);
  const int writeErrno = errno;
  if (wrote && old != nullptr) KeepSetIdBits(temporary.file.get(), *old);
  if (temporary.name.empty()) {
    // Unnamed: named while still open (closing would remove it). The file systems that have unnamed
    // files report write errors at write(2), so close(2) has nothing left to say.
    if (!wrote) {
      *error = "cannot write: " + ErrnoText(writeErrno);
      return false;
    }
    return NameUnnamed(place, temporary, old != nullptr, error);
  }
  if (!temporary.file.Close() || !wrote) {
    const int failure = wrote ? errno : writeErrno;
    unlinkat(place.folder.get(), temporary.name.c_str(), 0);
    *error = "cannot write: " + ErrnoText(failure);
    return false;
  }
  return PlaceNamed(place, &temporary, error);
}

}  // namespace

bool FileIdentity(const fs::path& path, std::pair<uint64_t, uint64_t>* identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

bool StandardInputIdentity(std::pair<uint64_t, uint64_t>* identity) {
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

bool PlaceOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  Place place;
  if (!FindPlace(path, &place, error)) return false;
  const int folder = place.folder.get();
  if (place.throughProc) {
    // The descriptor behind /dev/stdout or /dev/fd/N, opened afresh: appending keeps what a shell's
    // >> asked for, and a pipe, terminal or device ignores it.
    Descriptor stream(openat(folder, place.name.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (stream.valid() && fstat(stream.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
      *error = "is a folder";
      return false;
    }
    return StreamInto(std::move(stream), bytes, error);
  }
  struct stat existing {};
  if (fstatat(folder, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      *error = "cannot create a file in " + place.folderText + ": " + ErrnoText(errno);
      return false;
    }
    return WriteBeside(place, nullptr, bytes, error);
  }
  if (S_ISDIR(existing.st_mode)) {
    *error = "is a folder";
    return false;
  }
  if (S_ISLNK(existing.st_mode)) {
    *error = "became a symbolic link while it was looked up";
    return false;
  }
  if (!S_ISREG(existing.st_mode)) {
    return StreamInto(Descriptor(openat(folder, place.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)),
                      bytes, error);
  }
  // The check cp and a shell's > make: a file its owner protected from this caller stays as it is.
  if (faccessat(folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    *error = "cannot write: " + ErrnoText(errno);
    return false;
  }
  return WriteBeside(place, &existing, bytes, error);
}

OutputLanding FindOutputLanding(const std::string& path) {
  OutputLanding landing;
  Place place;
  std::string ignored;
  struct stat status {};
  if (FindPlace(path, &place, &ignored) && !place.throughProc && fstat(place.folder.get(), &status) == 0) {
    landing.place = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + "/" + place.name;
    if (fstatat(place.folder.get(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      landing.exists = true;
      landing.file = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    }
    return landing;
  }
  std::error_code failure;
  landing.place = fs::weakly_canonical(fs::absolute(fs::u8path(path), failure), failure).string();
  landing.exists = FileIdentity(fs::u8path(path), &landing.file);
  return landing;
}

}  // namespace outerglow
