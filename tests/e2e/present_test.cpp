// The help print, the information pages and colour files, run through the built program; the
// colours on a terminal of its own (a pseudo-terminal).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/harness.h"

namespace vls_e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TextFile(const std::string& name) {
  return ReadText(std::string(VLS_SOURCE_DIR) + "/src/present/texts/" + name);
}

// The SGR sequence of a PC colour on the terminal's own background, and the way back.
std::string Colour(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return "\x1b[0;" + std::to_string((pc & 8 ? 90 : 30) + kAnsi[pc & 7]) + ";49m";
}
const std::string kPlain = "\x1b[0m";

const char* const kTitles[9] = {
    "Basic Options",
    "Advanced Control Options",
    "Advanced Control Options Cont'd",
    "Advanced Output Options",
    "Advanced Output Options Cont'd",
    "Colorizing Directory Listings",
    "Tips and Tricks",
    "Advanced Examples",
    "Info About Vane Directory",
};

// The help print as the text files say it must read: each page under its number and title,
// its colour escapes left out, then the order form.
std::string ExpectedHelpPrint(const std::string& titleLine) {
  std::string out = titleLine + "\n";
  for (int page = 1; page <= 9; ++page) {
    std::string file = TextFile(std::string("help0") + char('0' + page) + ".txt");
    out += std::to_string(page) + ". " + kTitles[page - 1] + "\n\n";
    out += std::regex_replace(file, std::regex("\\^[0-9A-Fa-f]"), "") + "\n\n";
  }
  return out + "10. Order Form\n\n" + TextFile("order.txt");
}

const std::string kHelpTitle = "VLS - Vane Directory 1.35 (C) 1991, Vane \n";

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.Dir("D", "1991-06-01 09:00");
    fx.File("D/GAME.EXE", 100, "1991-12-31 13:05");
    fx.File("D/OLD.BAK", 20, "1991-12-31 13:05");
    fx.File("D/README.TXT", 3, "1991-12-31 13:05");
    fx.Dir("D/SUB", "1991-06-01 09:00");
    // The help's example, in mixed case, with a line whose colour follows two blanks and a
    // pattern without a dot; CR LF line ends and no line end at the very end.
    fx.File("D/COLORS", 0, "1991-12-31 13:05",
            "; my colours\r\nDefault File lgray\r\ndefault dir   LBLUE\r\n*.EXE  white\r\n"
            "*.exe lred\r\n*.BAK gray\r\n\r\nREAD* yellow");
    fx.Touch("D", "1991-06-01 09:00");
    dir = fx.root() + "/D";
  }
  Fixture fx;
  std::string dir;
};

TEST_F(PresentTest, TheHelpPrintsWholeWhenRedirected) {
  std::string expected = ExpectedHelpPrint(kHelpTitle);
  for (const char* word : {"?", "/?"}) {
    Result r = RunVls({word}, dir);
    EXPECT_EQ(r.out, expected) << word;
    EXPECT_EQ(r.code, 0);
  }
  // /FR on the command line gives the French title line; the pages stay as they are.
  Result french = RunVls({"/FR", "?"}, dir);
  EXPECT_EQ(french.out, ExpectedHelpPrint("VLS - Vane R\u00e9pertoire 1.35 (C) 1991, Vane \n"));
  // --help prints the same, also on a terminal, and with no escape sequence at all.
  EXPECT_EQ(RunVls({"--help"}, dir).out, expected);
  Result terminal = RunVlsOnTerminal({"--help"}, dir);
  EXPECT_EQ(terminal.out, expected);
  EXPECT_EQ(terminal.code, 0);
}

TEST_F(PresentTest, HelpWordsAreOnlyCommandLineWords) {
  // In VLSCMD a "?" is a file specification, and "/?" an unknown option.
  Result pattern = RunVls({"/NH", "/NF"}, dir, {{"VLSCMD", "?"}});
  EXPECT_EQ(pattern.out,
            ".            <DIR>     06-01-91   9:00a\n..           <DIR>     06-01-91   9:00a\n");
  Result option = RunVls({}, dir, {{"VLSCMD", "/?"}});
  EXPECT_EQ(option.out, "VLS error: Unknown parameter - ?\n");
  EXPECT_EQ(option.code, 1);
}

TEST_F(PresentTest, TheInformationPageAndTheOrderForm) {
  std::string info = "VLS - Vane Directory 1.35 (C) 1991, Vane" + std::string(21, ' ') +
                     "Current as of 6/91\n\n" + TextFile("info.txt");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/INFO"}, {"/info"}, {"?", "/INFO"}, {"/INFO", "/XYZ"}}) {
    Result r = RunVls(args, dir);
    EXPECT_EQ(r.out, info) << args[0];
    EXPECT_EQ(r.code, 0);
  }
  Result order = RunVls({"/ORDER"}, dir);
  EXPECT_EQ(order.out, TextFile("order.txt"));  // redirected: the form alone
  EXPECT_EQ(order.code, 0);
  // On a terminal the form comes under the title line, and in no colour.
  Result shown = RunVlsOnTerminal({"/order"}, dir);
  size_t form = shown.out.find("Current as of 6/91\n");
  ASSERT_NE(form, std::string::npos);
  EXPECT_EQ(shown.out.substr(form + 19), TextFile("order.txt"));
  EXPECT_EQ(shown.code, 0);
  Result inVlscmd = RunVls({}, dir, {{"VLSCMD", "/INFO"}});
  EXPECT_EQ(inVlscmd.out, "VLS error: Unknown parameter - INFO\n");
  EXPECT_EQ(inVlscmd.code, 1);
}

TEST_F(PresentTest, EachNameInItsColourAndTheStartColourAfterIt) {
  const std::string dot = ".            <DIR>     06-01-91   9:00a";
  const std::string dotdot = "..           <DIR>     06-01-91   9:00a";
  const std::string colors = "COLORS             107 12-31-91   1:05p";
  const std::string game = "GAME     EXE       100 12-31-91   1:05p";
  const std::string bak = "OLD      BAK        20 12-31-91   1:05p";
  const std::string readme = "README   TXT         3 12-31-91   1:05p";
  const std::string sub = "SUB          <DIR>     06-01-91   9:00a";
  Result whole = RunVlsOnTerminal({"/C\"colors\"", "/NH", "/NF"}, dir);
  EXPECT_EQ(whole.out, Colour(9) + dot + kPlain + "\n" + Colour(9) + dotdot + kPlain + "\n" +
                           colors + "\n" + Colour(12) + game + kPlain + "\n" + Colour(8) + bak +
                           kPlain + "\n" + Colour(14) + readme + kPlain + "\n" + Colour(9) + sub +
                           kPlain + "\n");
  EXPECT_EQ(whole.code, 0);
  // A second /C replaces the first.
  fx.File("D/OTHER", 0, "1991-12-31 13:05", "*.EXE green\n");
  Result second = RunVlsOnTerminal({"/C\"COLORS\"", "/C\"OTHER\"", "/NH", "/NF", "*.EXE"}, dir);
  EXPECT_EQ(second.out, Colour(2) + game + kPlain + "\n");
  // /CN: the twelve name characters only.
  Result name = RunVlsOnTerminal({"/C\"COLORS\"", "/CN", "/NH", "/NF", "*.EXE"}, dir);
  EXPECT_EQ(name.out, Colour(12) + game.substr(0, 12) + kPlain + game.substr(12) + "\n");
  // Three columns with lines between them: each cell in its colour, each separator and the
  // footer in the start colours.
  Result cells =
      RunVlsOnTerminal({"/C\"COLORS\"", "/3", "/VL", "/T", "/NH", "*.EXE", "AND", "*.BAK"}, dir);
  EXPECT_TRUE(OutputMatches(Colour(12) + "GAME     EXE    1K" + kPlain + "|" + Colour(12) +
                                "       " + kPlain + Colour(8) + "OLD      BAK    1K" + kPlain +
                                "|" + Colour(8) + "       " + kPlain + "\n" +
                                "        2 File(s)        120 bytes\n{FREE} bytes free\n",
                            cells.out))
      << cells.out;
}

TEST_F(PresentTest, ColoursOnlyOnATerminalThatShowsThem) {
  for (const auto& r :
       {RunVls({"/C\"COLORS\"", "/NH", "/NF", "*.EXE"}, dir),
        RunVlsOnTerminal({"/NH", "/NF", "*.EXE"}, dir, {{"NO_COLOR", "1"}}),
        RunVlsOnTerminal({"/NH", "/NF", "*.EXE", "/-C"}, dir, {{"VLSCMD", "/C\"COLORS\""}})}) {
    EXPECT_EQ(r.out, "GAME     EXE       100 12-31-91   1:05p\n");
    EXPECT_EQ(r.code, 0);
  }
}

// NO_COLOR asks for no colour by default; a colour file named on the command line or in VLSCMD
// is a request of its own, and wins. The title keeps the monochrome family word.
TEST_F(PresentTest, AColourFileColoursUnderNoColor) {
  const std::string line = Colour(12) + "GAME     EXE       100 12-31-91   1:05p" + kPlain + "\n";
  for (const auto& r :
       {RunVlsOnTerminal({"/C\"COLORS\"", "/NH", "/NF", "*.EXE"}, dir, {{"NO_COLOR", "1"}}),
        RunVlsOnTerminal({"/NH", "/NF", "*.EXE"}, dir,
                         {{"NO_COLOR", "1"}, {"VLSCMD", "/C\"COLORS\""}})}) {
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.code, 0);
  }
  Result titled =
      RunVlsOnTerminal({"/C\"COLORS\"", "/NV", "/NF", "*.EXE"}, dir, {{"NO_COLOR", "1"}});
  EXPECT_NE(titled.out.find("(C) 1991, Vane "), std::string::npos) << titled.out;
  EXPECT_NE(titled.out.find(line), std::string::npos) << titled.out;
}

TEST_F(PresentTest, ColourFileMessages) {
  struct Case {
    std::vector<std::string> args;
    std::string lang;
    std::string out;
  };
  const Case cases[] = {
      {{"/C\"NOSUCH\""}, "C", "VLS error: file NOSUCH doesn't exist\n"},
      {{"/C\"nosuch\""}, "fr_FR.UTF-8", "VLS erreur: fischier NOSUCH est introuvable\n"},
      {{"/C\"colors"}, "C", "VLS error: Need another \" at the end of file name: /C\"COLORS\n"},
      {{"/FR", "/C\"colors"},
       "C",
       "VLS erreur: Need another \" at the end of file name: /C\"COLORS\n"},
      {{"/C\"\""}, "C", "VLS error: file  doesn't exist\n"},
      {{"/C\"COLORS\"", "/C\"ALSO\""}, "C", "VLS error: file ALSO doesn't exist\n"},
      // The file is read when its option is parsed, before later options are looked at.
      {{"/C\"NOSUCH\"", "/XYZ"}, "C", "VLS error: file NOSUCH doesn't exist\n"},
      {{"/XYZ", "/C\"NOSUCH\""}, "C", "VLS error: Unknown parameter - XYZ\n"},
  };
  for (const Case& c : cases) {
    Result r = RunVls(c.args, dir, {{"LANG", c.lang}});
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.code, 1);
  }
}

TEST_F(PresentTest, ABareNameIsAlsoLookedForBesideTheProgramAndInTheConfigFolder) {
  fx.Dir("E", "1991-06-01 09:00");
  fx.File("E/GAME.EXE", 100, "1991-12-31 13:05");
  std::string elsewhere = fx.root() + "/E";
  std::string coloured = Colour(12) + "GAME     EXE       100 12-31-91   1:05p" + kPlain + "\n";
  std::vector<std::string> args = {"/C\"mine.col\"", "/NH", "/NF", "*.EXE"};
  // The user's configuration folder, spelled in any case.
  fx.Dir("cfg/vls", "1991-06-01 09:00");
  fx.File("cfg/vls/Mine.Col", 0, "1991-06-01 09:00", "*.EXE LRED\n");
  EXPECT_EQ(RunVlsOnTerminal(args, elsewhere, {{"XDG_CONFIG_HOME", fx.root() + "/cfg"}}).out,
            coloured);
  EXPECT_EQ(RunVlsOnTerminal(args, elsewhere, {{"HOME", fx.root() + "/home"}}).out,
            "VLS error: file MINE.COL doesn't exist\n");
  fs::create_directories(fx.root() + "/home/.config");
  fs::create_symlink(fx.root() + "/cfg/vls", fx.root() + "/home/.config/vls");
  EXPECT_EQ(RunVlsOnTerminal(args, elsewhere, {{"HOME", fx.root() + "/home"}}).out, coloured);
  // A name with a path names one place only.
  Result withPath =
      RunVls({"/C\".\\mine.col\""}, elsewhere, {{"XDG_CONFIG_HOME", fx.root() + "/cfg"}});
  EXPECT_EQ(withPath.out, "VLS error: file .\\MINE.COL doesn't exist\n");
  EXPECT_EQ(withPath.code, 1);
  // The program's own folder: a copy of the program with a colour file beside it.
  fx.Dir("bin", "1991-06-01 09:00");
  fs::copy_file(VLS_BINARY, fx.root() + "/bin/vls");
  fx.File("bin/MINE.COL", 0, "1991-06-01 09:00", "*.EXE YELLOW\n");
  std::string copy = fx.root() + "/bin/vls";
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    if (chdir(elsewhere.c_str()) != 0) _exit(126);
    execl(copy.c_str(), copy.c_str(), "/C\"mine.col\"", "/NH", "/NF", "/NC", "*.EXE",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipefd[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(out, "GAME     EXE       100 12-31-91   1:05p\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vls_e2e
