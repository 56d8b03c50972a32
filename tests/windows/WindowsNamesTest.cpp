// outer-glow.exe as a Windows user meets it, run under Wine: names in any script for every operand,
// wildcards the tool expands itself, paths past MAX_PATH, a relative --module, and device names.
// Files are made and checked through the wide calls only, and the tool is started with a UTF-16
// command line, so nothing here passes through a code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MiniHost.h"
#include "png/PngIo.h"
#include "WidePath.h"
#include "options/WindowsOperands.h"

namespace {

using minihost::Utf16;
using minihost::Utf8;

// The build tree's files by their Windows names (Z:\... under Wine).
std::wstring BuildFile(const char* path) { return minihost::AbsolutePath(Utf16(path)); }

// GetFileAttributesW answers for files and folders alike, so this is true for either.
bool Exists(const std::wstring& path) {
  return GetFileAttributesW(minihost::LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes one level only, so the parent must already exist. A name that is already taken passes. A
// failed ASSERT leaves this helper but not the test that called it.
void MakeFolder(const std::wstring& path) {
  ASSERT_TRUE(CreateDirectoryW(minihost::LongPathForm(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
      << Utf8(path);
}

void WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  // CREATE_ALWAYS empties a file left under the same name, so a shorter write leaves no old tail
  // behind.
  HANDLE file = CreateFileW(minihost::LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
  DWORD wrote = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  // Closed before the assertion, which returns at once on failure and would leave the handle open.
  CloseHandle(file);
  ASSERT_TRUE(ok && wrote == bytes.size()) << Utf8(path);
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(minihost::LongPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  unsigned char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  CloseHandle(file);
  return bytes;
}

// True when `path` holds a PNG file (its signature is enough: the render itself is checked elsewhere).
bool HoldsPng(const std::wstring& path) {
  HANDLE file = CreateFileW(minihost::LongPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A missing file is a plain false, not a test failure, so the caller's own expectation reports
  // it.
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char start[8] = {};
  DWORD got = 0;
  const bool read = ReadFile(file, start, sizeof start, &got, nullptr);
  CloseHandle(file);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // ReadFile also succeeds on a file shorter than eight bytes, so the count is checked before the
  // bytes are compared.
  return read && got == sizeof start && std::equal(start, start + 8, kSignature);
}

// A 6 x 4 layer with one opaque pixel: renders in a moment.
std::vector<uint8_t> SmallLayerPng() {
  minihost::RgbaImage layer;
  layer.width = 6;
  layer.height = 4;
  layer.pixels.assign(6 * 4 * 4, 0);
  // The alpha byte of the pixel at x = 2, y = 1: (1 * 6 + 2) * 4 + 3 = 35 of 96 bytes. Its colour
  // stays black and every other pixel stays transparent.
  layer.pixels[(1 * 6 + 2) * 4 + 3] = 255;
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(outerglow::EncodePng(layer, outerglow::PngCompression::Fast, &png, &error)) << error;
  return png;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted, with the backslashes
// before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  // Length of the current run of backslashes. They are held back because how many to write depends
  // on the character that follows them.
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, each backslash is doubled and one more escapes the quote: a\"b gives three
    // backslashes and then the quote. Before any other character the run is written as it stands,
    // so C:\x keeps its single backslash.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

struct Outcome {
  // Keeps 0 when the program never started; the failed expectation in RunProgram marks the test in
  // that case.
  DWORD code = 0;
  std::string out;  // the bytes written to standard output, a pipe
  std::string err;  // standard error's, another pipe
};

// Reads until the pipe breaks, which happens once every write handle is closed. The caller must
// therefore close its own write end first, or this never returns.
std::string Drain(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Runs `program` with `arguments` in the folder `cwd`, its standard output and error on pipes, its
// standard input `input` (this process's own when null).
Outcome RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments, const std::wstring& cwd,
                   HANDLE input = nullptr) {
  Outcome outcome;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  EXPECT_TRUE(CreatePipe(&outRead, &outWrite, &inherited, 0) && CreatePipe(&errRead, &errWrite, &inherited, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = Quoted(program);
  for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input != nullptr ? input : GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, nullptr, cwd.c_str(), &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  EXPECT_TRUE(started) << Utf8(commandLine);
  std::thread drainErr([&] { outcome.err = Drain(errRead); });
  outcome.out = Drain(outRead);
  drainErr.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  if (!started) return outcome;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &outcome.code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return outcome;
}

// A fresh folder per test under the build tree, with the small layer in it as "layer.png".
class WindowsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    MakeFolder(BuildFile(OG_SCRATCH_DIR));
    folder_ = BuildFile(OG_SCRATCH_DIR) + L"\\" + Utf16(test->name());
    // Clears what an earlier run left. Nothing is removed after a test, so its files remain for
    // inspection until the next run.
    DeleteTree(folder_);
    MakeFolder(folder_);
    // Kept in memory only; a test puts it on disk under the names it needs through PlaceLayer.
    layer_ = SmallLayerPng();
  }

  // Works depth first, because RemoveDirectoryW takes only an empty folder. Results are ignored,
  // so a folder that does not exist yet is no error.
  static void DeleteTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(minihost::LongPathForm(path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Every listing holds these two; following them would recurse into the same folder or
        // climb out of it.
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          DeleteTree(child);
        } else {
          DeleteFileW(minihost::LongPathForm(child).c_str());
        }
      } while (FindNextFileW(search, &found));
      // The search handle is closed before the folder is removed, since an open one can keep the
      // folder in use.
      FindClose(search);
    }
    RemoveDirectoryW(minihost::LongPathForm(path).c_str());
  }

  std::wstring In(const std::wstring& name) const { return folder_ + L"\\" + name; }
  void PlaceLayer(const std::wstring& path) const { WriteFileBytes(path, layer_); }

  // The tool in this test's folder, its messages on pipes.
  Outcome Tool(const std::vector<std::wstring>& arguments) const {
    return RunProgram(BuildFile(OG_TOOL_BINARY), arguments, folder_);
  }
  // The same with the file at `stdinFile` as its standard input, as cmd's < FILE gives it.
  Outcome ToolReading(const std::wstring& stdinFile, const std::vector<std::wstring>& arguments) const {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input = CreateFileW(minihost::LongPathForm(stdinFile).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(input, INVALID_HANDLE_VALUE) << Utf8(stdinFile);
    const Outcome outcome = RunProgram(BuildFile(OG_TOOL_BINARY), arguments, folder_, input);
    CloseHandle(input);
    return outcome;
  }

  std::wstring folder_;
  std::vector<uint8_t> layer_;
};

// Names in three scripts and four planes: CJK, accented Latin (precomposed), an emoji outside the
// BMP (a surrogate pair in UTF-16, four bytes in UTF-8).
const std::wstring kCjk = L"\u6807\u5fd7";             // 标志
const std::wstring kAccented = L"caf\u00e9";           // café
const std::wstring kEmoji = L"\U0001F31F-glow";       // 🌟-glow

TEST(WindowsPaths, ShortPathsStayAsTypedAndLongOnesTakeTheVerbatimForm) {
  EXPECT_EQ(minihost::LongPathForm(L"a/b.png"), L"a/b.png");
  EXPECT_EQ(minihost::LongPathForm(L"NUL"), L"NUL");
  EXPECT_EQ(minihost::LongPathForm(L"\\\\?\\C:\\x.png"), L"\\\\?\\C:\\x.png");
  const std::wstring longName(300, L'x');
  // Over 300 characters as typed, but the .. cancels the long component and leaves the eight of
  // C:\y.png, which need no prefix.
  EXPECT_EQ(minihost::LongPathForm(L"C:\\" + longName + L"\\..\\y.png"), L"C:\\y.png")
      << "a path short once normal is passed normal";
  EXPECT_EQ(minihost::LongPathForm(L"C:/d/" + longName), L"\\\\?\\C:\\d\\" + longName);
  EXPECT_EQ(minihost::LongPathForm(L"\\\\server\\share\\" + longName), L"\\\\?\\UNC\\server\\share\\" + longName);
}

TEST(WindowsPaths, Utf8AndUtf16RoundTripEveryPlane) {
  for (const std::wstring& name : {kCjk, kAccented, kEmoji}) EXPECT_EQ(Utf16(Utf8(name)), name);
  EXPECT_EQ(Utf8(kEmoji).substr(0, 4), "\xF0\x9F\x8C\x9F");
  EXPECT_EQ(Utf8(kAccented), "caf\xC3\xA9");
}

// An empty device means the path is not reported. Case is ignored, only the last component counts,
// and the name ends at its first dot, so d/Con.tar.gz is CON. A space before the dot does not hide
// the name, and only 1 to 9 count after COM, so com0 and com10 pass.
TEST(WindowsDeviceNames, AReservedNameWithAnExtensionIsADeviceAndABareOneIsAskedFor) {
  const struct {
    const char* path;
    const char* device;
  } kCases[] = {
      {"nul.png", "NUL"},          {"AUX.png", "AUX"},     {"out\\aux.png", "AUX"}, {"d/Con.tar.gz", "CON"},
      {"C:prn.png", "PRN"},        {"com1.png", "COM1"},   {"LPT9.png", "LPT9"},    {"nul .png", "NUL"},
      {"nul.", "NUL"},             {"NUL", ""},            {"out\\nul", ""},        {"null.png", ""},
      {"com10.png", ""},           {"com0.png", ""},       {"nul\\x.png", ""},      {"auxiliary.png", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(outerglow::ReservedDeviceName(c.path), c.device) << c.path;
}

TEST_F(WindowsTool, WildcardsExpandToTheFilesSortedByNameInTheOperandsOwnFolder) {
  MakeFolder(In(L"icons"));
  for (const wchar_t* name : {L"b.png", L"A.png", L"c.PNG", L"a1.png", L"notes.txt", L"x.pngold"}) {
    PlaceLayer(In(L"icons\\") + name);
  }
  MakeFolder(In(L"icons\\folder.png"));
  PlaceLayer(In(L"icons\\hidden.png"));
  SetFileAttributesW(In(L"icons\\hidden.png").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetCurrentDirectoryW(folder_.c_str());
  std::vector<std::string> operands = {"-", "icons\\*.png", "icons/?.png"};
  std::string error;
  bool usage = true;
  ASSERT_TRUE(outerglow::ExpandWildcards(&operands, &error, &usage)) << error;
  EXPECT_FALSE(usage);
  const std::vector<std::string> expected = {"-",           "icons\\A.png", "icons\\a1.png", "icons\\b.png",
                                             "icons\\c.PNG", "icons/A.png",  "icons/b.png",   "icons/c.PNG"};
  EXPECT_EQ(operands, expected);
}

// The system answers a pattern that starts with a device's name with the device itself, bare
// ("aux.*" gives "aux"): a wildcard's matches are files, so each such pattern is a usage error
// naming the device, the operands left as they were.
TEST_F(WindowsTool, AWildcardThatMatchesADeviceNameIsRefused) {
  PlaceLayer(In(L"layer.png"));
  SetCurrentDirectoryW(folder_.c_str());
  const struct {
    const char* pattern;
    const char* device;
  } kCases[] = {{"aux.*", "AUX"}, {"com1.*", "COM1"}, {"nul.*", "NUL"}, {"con.*", "CON"}, {"LPT1.*", "LPT1"}};
  for (const auto& c : kCases) {
    std::vector<std::string> operands = {"layer.png", c.pattern};
    std::string error;
    bool usage = false;
    EXPECT_FALSE(outerglow::ExpandWildcards(&operands, &error, &usage)) << c.pattern << " gave " << operands.back();
    EXPECT_TRUE(usage) << c.pattern << ": " << error;
    EXPECT_NE(error.find(std::string("names the device ") + c.device), std::string::npos) << error;
    EXPECT_EQ(operands, (std::vector<std::string>{"layer.png", c.pattern}));
  }
}

// --files-from on Windows: lines ended by CR LF, as editors write them, name the files without
// the CR; a name in the list is taken as written, never expanded as a wildcard; and a device's
// name is refused with its line.
TEST_F(WindowsTool, ListedNamesEndAtCrLfAndAreNeverExpanded) {
  for (const std::wstring& name : {kAccented, kEmoji, std::wstring(L"plain")}) PlaceLayer(In(name + L".png"));
  const std::string listed = Utf8(kAccented) + ".png\r\n" + Utf8(kEmoji) + ".png\r\nplain.png\r\n";
  WriteFileBytes(In(L"names.txt"), std::vector<uint8_t>(listed.begin(), listed.end()));
  const Outcome rendered = Tool({L"-q", L"--files-from", L"names.txt", L"-d", L"out"});
  EXPECT_EQ(rendered.code, 0u) << rendered.err;
  for (const std::wstring& name : {kAccented, kEmoji, std::wstring(L"plain")}) {
    EXPECT_TRUE(HoldsPng(In(L"out\\") + name + L".png")) << Utf8(name);
  }
  const struct {
    const char* list;
    unsigned code;
    const char* message;
  } kCases[] = {
      {"*.png\r\n", 1u, "*.png: cannot open"},
      {"plain.png\r\naux.png\r\n", 2u, "names.txt, line 2: 'aux.png' names the device AUX"},
  };
  for (const auto& c : kCases) {
    WriteFileBytes(In(L"names.txt"), std::vector<uint8_t>(c.list, c.list + std::strlen(c.list)));
    const Outcome refused = Tool({L"-q", L"--files-from", L"names.txt", L"-d", L"refused"});
    EXPECT_EQ(refused.code, c.code) << c.list;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_FALSE(Exists(In(L"refused\\plain.png"))) << c.list;
  }
}

TEST_F(WindowsTool, AQuotedWildcardIsExpandedAndOneMatchingNothingIsNamed) {
  const std::wstring icons = In(kCjk);
  MakeFolder(icons);
  for (const std::wstring& name : {kAccented, kEmoji, std::wstring(L"plain")}) PlaceLayer(icons + L"\\" + name + L".png");
  const Outcome rendered = Tool({L"-q", kCjk + L"\\*.png", L"-d", L"out"});
  EXPECT_EQ(rendered.code, 0u) << rendered.err;
  for (const std::wstring& name : {kAccented, kEmoji, std::wstring(L"plain")}) {
    EXPECT_TRUE(HoldsPng(In(L"out\\") + name + L".png")) << Utf8(name);
  }
  const Outcome none = Tool({L"-q", kCjk + L"\\*.jpg", L"-d", L"out"});
  EXPECT_EQ(none.code, 1u);
  EXPECT_NE(none.err.find("'" + Utf8(kCjk) + "\\*.jpg' matches no file"), std::string::npos) << none.err;
  // Three inputs cannot share one -o file, so this is refused with code 2, while a pattern without
  // a match ends with code 1.
  const Outcome several = Tool({L"-q", kCjk + L"\\*.png", L"-o", L"one.png"});
  EXPECT_EQ(several.code, 2u);
  EXPECT_NE(several.err.find("matches 3 files"), std::string::npos) << several.err;
  EXPECT_FALSE(Exists(In(L"one.png")));
}

TEST_F(WindowsTool, NamesInAnyScriptServeAsInputOutputFolderAndModule) {
  for (const std::wstring& name : {kCjk, kAccented, kEmoji}) {
    SCOPED_TRACE(Utf8(name));
    const std::wstring input = name + L".png";
    PlaceLayer(In(input));
    // -o, then -d into a folder of that name, then the module copied into a folder of that name.
    const Outcome single = Tool({L"-q", input, L"-o", name + L"-glow.png"});
    EXPECT_EQ(single.code, 0u) << single.err;
    EXPECT_TRUE(HoldsPng(In(name + L"-glow.png")));
    // The output folder does not exist yet: the tool makes it and keeps the input's file name
    // inside it.
    const Outcome batch = Tool({L"-q", input, L"-d", name + L"-out"});
    EXPECT_EQ(batch.code, 0u) << batch.err;
    EXPECT_TRUE(HoldsPng(In(name + L"-out\\" + input)));
    MakeFolder(In(name + L"-module"));
    const std::wstring module = In(name + L"-module\\" + name + L".vlx");
    ASSERT_TRUE(CopyFileW(BuildFile(OG_MODULE_FILE).c_str(), module.c_str(), FALSE));
    const Outcome described = Tool({L"--module", module, L"--describe"});
    EXPECT_EQ(described.code, 0u) << described.err;
    EXPECT_NE(described.out.find("Outer Glow"), std::string::npos) << described.out;
  }
}

TEST_F(WindowsTool, MessagesNameTheFilesInUtf8OnAPipe) {
  // One name with all three scripts. The messages are compared as UTF-8 bytes, so a detour through
  // a code page would lose characters and fail the search.
  const std::wstring missing = kCjk + L"-" + kAccented + L"-" + kEmoji + L".png";
  const Outcome unread = Tool({L"-q", missing, L"-o", L"out.png"});
  EXPECT_EQ(unread.code, 1u);
  EXPECT_NE(unread.err.find("outer-glow: " + Utf8(missing) + ": cannot open"), std::string::npos) << unread.err;
  MakeFolder(In(kEmoji + L".png"));
  const Outcome folder = Tool({L"-q", kEmoji + L".png", L"-o", L"out.png"});
  EXPECT_EQ(folder.code, 1u);
  EXPECT_NE(folder.err.find(Utf8(kEmoji) + ".png: is a folder"), std::string::npos) << folder.err;
  PlaceLayer(In(L"layer.png"));
  // A plain file now sits where the next call needs a parent folder, so the output folder below it
  // cannot be made.
  PlaceLayer(In(kAccented));
  const Outcome inTheWay = Tool({L"-q", L"layer.png", L"-d", kAccented + L"\\" + kCjk});
  EXPECT_EQ(inTheWay.code, 1u);
  EXPECT_NE(inTheWay.err.find(Utf8(kAccented + L"\\" + kCjk) + ": cannot make the output folder"), std::string::npos)
      << inTheWay.err;
  const Outcome module = Tool({L"--module", kCjk + L".vlx", L"--describe"});
  EXPECT_EQ(module.code, 1u);
  EXPECT_NE(module.err.find(Utf8(kCjk) + ".vlx"), std::string::npos) << module.err;
}

TEST_F(WindowsTool, PathsPastMaxPathAreReadWrittenAndMadeAsFolders) {
  // Nested folders of 60 characters each (far below a component's limit) until the path passes 300.
  std::wstring deep = folder_;
  // Each level adds 61 characters: the backslash, 56 d's, a dash, two CJK characters and a dash.
  // From a start of 100 the path grows to 161, 222, 283 and 344. MakeFolder makes one level at a
  // time, so it runs on every pass.
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(56, L'd') + L"-" + kCjk + L"-";
    MakeFolder(deep);
  }
  const std::wstring input = deep + L"\\" + kAccented + L".png";
  PlaceLayer(input);
  ASSERT_GT(input.size(), 300u);
  const Outcome single = Tool({L"-q", input, L"-o", deep + L"\\" + kEmoji + L".png"});
  EXPECT_EQ(single.code, 0u) << single.err;
  EXPECT_TRUE(HoldsPng(deep + L"\\" + kEmoji + L".png"));
  // The pattern now finds the input and the image the first call wrote, hence two results below.
  // Both levels of made\here are missing and must be created by the tool.
  const Outcome batch = Tool({L"-q", deep + L"\\*.png", L"-d", deep + L"\\made\\here"});
  EXPECT_EQ(batch.code, 0u) << batch.err;
  EXPECT_TRUE(HoldsPng(deep + L"\\made\\here\\" + kAccented + L".png"));
  EXPECT_TRUE(HoldsPng(deep + L"\\made\\here\\" + kEmoji + L".png"));
}

TEST_F(WindowsTool, ARelativeModulePathLoadsTheFileNamedNotTheOneBesideTheTool) {
  // The tool with a working module beside it; in the current folder, a file of the same name that
  // is no module at all. The named file must be the one tried.
  MakeFolder(In(L"app"));
  ASSERT_TRUE(CopyFileW(BuildFile(OG_TOOL_BINARY).c_str(), In(L"app\\outer-glow.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(BuildFile(OG_MODULE_FILE).c_str(), In(L"app\\LLS_Outer_Glow.vlx").c_str(), FALSE));
  MakeFolder(In(L"work"));
  WriteFileBytes(In(L"work\\LLS_Outer_Glow.vlx"), {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'u', 'l', 'e'});
  // For a bare name, the Windows loader's usual search looks beside the program first. That would
  // find the working module and end with code 0, so code 1 shows that the file in the current
  // folder was tried.
  for (const wchar_t* named : {L"LLS_Outer_Glow.vlx", L".\\LLS_Outer_Glow.vlx"}) {
    const Outcome described = RunProgram(In(L"app\\outer-glow.exe"), {L"--module", named, L"--describe"}, In(L"work"));
    EXPECT_EQ(described.code, 1u) << Utf8(named) << " loaded another file than the one named: " << described.out;
    EXPECT_NE(described.err.find("LLS_Outer_Glow.vlx"), std::string::npos) << described.err;
  }
  const Outcome beside = RunProgram(In(L"app\\outer-glow.exe"), {L"--describe"}, In(L"work"));
  EXPECT_EQ(beside.code, 0u) << "without --module the tool still finds the module beside it: " << beside.err;
}

TEST_F(WindowsTool, DeviceNamesWithAnExtensionAreRefusedAndABareNulIsWrittenInto) {
  PlaceLayer(In(L"layer.png"));
  MakeFolder(In(L"in"));
  // Only the verbatim form makes a file of that name (as copying from another system does).
  PlaceLayer(L"\\\\?\\" + In(L"in\\aux.png"));
  const struct {
    std::vector<std::wstring> arguments;
    const char* device;
  } kRefused[] = {
      {{L"layer.png", L"-o", L"nul.png"}, "NUL"},
      {{L"layer.png", L"-o", L"AUX.png"}, "AUX"},
      {{L"layer.png", L"-o", L"out\\com1.glow.png"}, "COM1"},
      {{L"in\\aux.png", L"-d", L"out"}, "AUX"},
      {{L"in\\*.png", L"-d", L"out"}, "AUX"},
      // A wildcard that the system answers with the bare device: refused before -d makes its folder.
      {{L"aux.*", L"-d", L"out"}, "AUX"},
      {{L"com1.*", L"-d", L"out"}, "COM1"},
      {{L"nul.*", L"-d", L"out"}, "NUL"},
      {{L"con.*", L"-d", L"out"}, "CON"},
  };
  for (const auto& c : kRefused) {
    std::vector<std::wstring> arguments = c.arguments;
    arguments.insert(arguments.begin(), L"-q");
    const Outcome refused = Tool(arguments);
    EXPECT_EQ(refused.code, 2u) << Utf8(c.arguments.back());
    EXPECT_NE(refused.err.find(std::string("names the device ") + c.device), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(Exists(In(L"out"))) << "nothing was made before the refusal";
  const Outcome bare = Tool({L"-q", L"layer.png", L"-o", L"NUL"});
  EXPECT_EQ(bare.code, 0u) << bare.err;
}

// The file on standard input is known by its volume and file index: an output that reaches it,
// under another case too, directly or as a numbered name of -d, is refused and the file kept.
TEST_F(WindowsTool, AnOutputThatIsTheFileOnStandardInputIsRefused) {
  PlaceLayer(In(L"layer.png"));
  MakeFolder(In(L"frames"));
  PlaceLayer(In(L"frames\\FRAME-000001.PNG"));
  const struct {
    const wchar_t* input;
    std::vector<std::wstring> arguments;
  } kCases[] = {
      {L"layer.png", {L"-", L"-o", L"layer.png"}},
      {L"layer.png", {L"-", L"-o", L"LAYER.png"}},
      {L"frames\\FRAME-000001.PNG", {L"-", L"-d", L"frames"}},
  };
  for (const auto& c : kCases) {
    const Outcome refused = ToolReading(In(c.input), c.arguments);
    EXPECT_EQ(refused.code, 2u) << Utf8(c.arguments.back()) << ": " << refused.err;
    EXPECT_NE(refused.err.find("would overwrite its input standard input"), std::string::npos) << refused.err;
    EXPECT_TRUE(ReadFileBytes(In(c.input)) == layer_) << Utf8(c.input);
  }
}

}  // namespace
