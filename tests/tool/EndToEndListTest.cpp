// --files-from as a user meets it: every name taken as written (a leading "-", a lone "-", a
// space, a newline under --null), from a file or standard input; and the lists refused before
// anything is rendered, each naming the line at fault.
#include <gtest/gtest.h>

#include <fstream>

#include "EndToEndRig.h"

namespace outerglow {
namespace {

using namespace endtoend;

// Binary mode keeps newlines and NUL bytes as given. Each call replaces the file's old content,
// and the stream closes before the function returns, so a tool started next reads the whole list.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(EndToEnd, ListedNamesAreTakenAsWritten) {
  ScratchFolder folder("listed");
  const struct {
    const char* name;
    std::vector<std::string> names;  // every one is a PNG in the folder
    std::vector<std::string> options;
    char end;                        // what ends each name in the list
    bool lastEnded;                  // false: the last name runs to the list's end
    bool onStandardInput;
  } kCases[] = {
      {"lines", {"-lead.png", "-", "a b.png", "cr.png\r", "#hash.png"}, {}, '\n', true, false},
      {"NUL-ended", {"-lead.png", "-", "two\nlines.png", " space.png"}, {"--null"}, '\0', true, false},
      {"lines on standard input", {"-", "-lead.png"}, {}, '\n', true, true},
      {"the last name without its end", {"a b.png", "-lead.png"}, {}, '\n', false, false},
  };
  for (const auto& c : kCases) {
    // Starting from empty folders matters because the check below compares the whole listing of
    // out: a file from the previous case would count as written by this one.
    fs::remove_all(folder / "in");
    fs::remove_all(folder / "out");
    fs::create_directories(folder / "in");
    std::string list;
    for (const std::string& name : c.names) {
      SavePng(folder / "in" / name, PatternLayer(6, 5, static_cast<uint32_t>(name.size())));
      list += name;
      // Compares addresses, not text, to recognise the last name. With lastEnded false, the two
      // names of the last case become "a b.png\n-lead.png", with nothing after the second.
      if (c.lastEnded || &name != &c.names.back()) list += c.end;
    }
    WriteText(folder / "names", list);
    std::vector<std::string> args = c.options;
    for (const char* arg : {"--files-from", c.onStandardInput ? "-" : "../names", "-d", "../out"}) {
      args.push_back(arg);
    }
    // The tool runs from inside the folder so that "-lead.png" and "-" reach it bare; a folder in
    // front would hide the leading dash. The list lies one level up, hence "../names". In the
    // standard input case the "-" after --files-from is the list, while the "-" within the list is
    // still a file of that name.
    const ToolRun run = RunTool(args, folder.path(), "cd " + Quote((folder / "in").string()) + " && ",
                                c.onStandardInput ? folder / "names" : fs::path());
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    std::vector<std::string> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "out")) {
      written.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected = c.names;
    // Directory iteration has no set order, so both sides are sorted. Equality also shows that
    // each output keeps its input's name to the byte, even one with no .png ending.
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected) << c.name;
  }
  // Names from the command line come first and the list's after them, one batch.
  SavePng(folder / "first.png", PatternLayer(3, 3, 1));
  // Relies on the last entry of kCases: its files are still in the folder, and "a b.png" is one of
  // them. A case added after it must keep that name.
  WriteText(folder / "names", (folder / "in" / "a b.png").string() + "\n");
  fs::remove_all(folder / "out");
  const ToolRun both = RunTool({(folder / "first.png").string(), "--files-from", (folder / "names").string(), "-d",
                                (folder / "out").string()}, folder.path());
  EXPECT_EQ(both.exitCode, 0) << both.err;
  EXPECT_TRUE(fs::exists(folder / "out" / "first.png") && fs::exists(folder / "out" / "a b.png"));
  // An empty list under -d leaves nothing to do, and does nothing.
  WriteText(folder / "names", "");
  // Removes the previous run's output, so that the check below shows this run did not even create
  // the folder.
  fs::remove_all(folder / "out");
  const ToolRun none = RunTool({"--files-from", (folder / "names").string(), "-d", (folder / "out").string()},
                               folder.path());
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_FALSE(fs::exists(folder / "out"));
}

TEST_F(EndToEnd, ListsThatCannotBeTakenAreRefusedBeforeAnyRender) {
  ScratchFolder folder("lists");
  // Two inputs with the same file name in different folders: under one -d both would become
  // out/a.png, which is the collision one case expects to be refused.
  SavePng(folder / "a.png", PatternLayer(4, 4, 1));
  fs::create_directories(folder / "sub");
  SavePng(folder / "sub" / "a.png", PatternLayer(4, 4, 2));
  const std::string a = (folder / "a.png").string();
  const std::string subA = (folder / "sub" / "a.png").string();
  // The file is called "names", which is why several expected messages begin with that word: they
  // match the end of the path the tool prints.
  const std::string list = (folder / "names").string();
  const std::string out = (folder / "out").string();
  const struct {
    // A std::string, because two cases hold NUL bytes that a plain C string would end at. Under
    // --null, a followed by two NULs is one good name and then an empty second one.
    std::string list;  // the list's bytes
    std::vector<std::string> args;
    // 2 where the options or the list's contents are refused, 1 where the list file itself cannot
    // be opened.
    int exitCode;
    std::string message;
  } kCases[] = {
      {a + "\n\n" + subA + "\n", {"--files-from", list, "-d", out}, 2, "names, line 2 is an empty name"},
      {a + std::string(1, '\0') + subA, {"--files-from", list, "-d", out}, 2, "line 1 holds a NUL byte"},
      {a + std::string(2, '\0'), {"--null", "--files-from", list, "-d", out}, 2, "names, name 2 is an empty name"},
      {a + "\n" + subA + "\n", {"--files-from", list, "-d", out}, 2, "would both be written to"},
      {a + "\n" + subA + "\n", {"--files-from", list, "-o", out + ".png"}, 2, "several inputs need -d OUTDIR"},
      {"", {"--files-from", list, "-o", out + ".png"}, 2, "no input file"},
      {a + "\n", {"--files-from", "-", "-", "-d", out}, 2, "standard input cannot hold both"},
      {a + "\n", {"--raw", "4x4", "--files-from", list, "-o", "-"}, 2, "--raw reads one input"},
      {a + "\n", {"--files-from=", "-d", out}, 2, "--files-from needs a file name"},
      {a + "\n", {"--max-memory", "1K", "--files-from", list, "-d", out}, 2, "the most the memory budget leaves"},
      {a + "\n", {"--files-from", list + ".missing", "-d", out}, 1,
       "names.missing: cannot read the names of --files-from: No such file or directory"},
  };
  for (const auto& c : kCases) {
    WriteText(list, c.list);
    const ToolRun run = RunTool(c.args, folder.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // No case may create either output path, so they are shared without clean-up; once one case
    // does, the later ones fail here as well.
    EXPECT_FALSE(fs::exists(out)) << c.message;
    EXPECT_FALSE(fs::exists(out + ".png")) << c.message;
  }
}

}  // namespace
}  // namespace outerglow
