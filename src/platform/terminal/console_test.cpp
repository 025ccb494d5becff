#include "platform/terminal/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "util/run_exit.h"

namespace vls::platform {
namespace {

Console::Options Captured(bool terminal = false, bool raw = false) {
  Console::Options o;
  o.fd = -1;
  o.terminal = terminal;
  o.rawCodePage = raw;
  return o;
}

TEST(ConsoleTest, EveryByteBecomesItsGlyph) {
  Console console(Captured());
  console.Write(std::string("\x01\x10\x11\x1b\x7f\xb8\xc4\x82", 8));
  console.Write(std::string(1, '\0'));
  console.EndLine();
  console.Flush();
  EXPECT_EQ(console.captured(), "\u263a\u25ba\u25c4\u2190\u2302\u2555\u2500\u00e9 \n");
}

TEST(ConsoleTest, RawCodePageWritesBytesAsTheyAre) {
  Console console(Captured(false, true));
  console.Write("\xc4\x82");
  console.Flush();
  EXPECT_EQ(console.captured(), "\xc4\x82");
}

TEST(ConsoleTest, AFailedWriteEndsTheRunQuietlyOnlyForAClosedPipe) {
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  struct Case {
    int fd;
    std::string line;
  };
  const Case cases[] = {
      {ends[1], ""},
      {open("/dev/full", O_WRONLY | O_CLOEXEC), "vls: write error: No space left on device"},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.fd, 0);
    Console::Options options;
    options.fd = c.fd;
    Console console(options);
    console.Write("lost");
    try {
      console.Flush();
      ADD_FAILURE() << "the write went through";
    } catch (const RunExit& exit) {
      EXPECT_EQ(exit.code, 1);
      EXPECT_EQ(exit.standardError, c.line);
    }
    // The output is gone for good: nothing more is tried.
    console.Write("more");
    EXPECT_NO_THROW(console.Flush());
    close(c.fd);
  }
}

TEST(ConsoleTest, EscapeSequencesOnlyOnATerminal) {
  Console redirected(Captured());
  redirected.SetForeground(12);
  redirected.ClearToEndOfLine();
  redirected.Write("x");
  redirected.Flush();
  EXPECT_EQ(redirected.captured(), "x");
  Console terminal(Captured(true));
  terminal.SetForeground(12);
  terminal.Write("x");
  terminal.SetAttribute(Console::kStartAttribute);
  terminal.Flush();
  EXPECT_EQ(terminal.captured(), "\x1b[0;91;49mx\x1b[0m");
  EXPECT_EQ(terminal.Column(), 1);
}

TEST(ConsoleTest, MonochromeShowsOnlyReverseVideo) {
  Console::Options options = Captured(true);
  options.mono = true;
  Console console(options);
  console.SetAttribute(0x1F);  // white on blue: plain
  console.Write("a");
  console.SetAttribute(0x70);  // black on light grey: reversed
  console.Write("b");
  console.SetAttribute(0x74);
  console.Write("c");
  console.SetAttribute(0x0F);
  console.Write("d");
  console.Flush();
  EXPECT_EQ(console.captured(), "a\x1b[0;7mbc\x1b[0md");
}

// Host text goes to a pipe byte for byte; on a terminal no byte of it may act on the screen.
TEST(ConsoleTest, HostTextAsItIsInAPipeAndHarmlessOnATerminal) {
  const std::string name = "a b\xc3\xa9\x1b[2J\xff\xc2\x9b\x7f.txt";
  Console pipe(Captured());
  pipe.WriteHostText(name);
  pipe.Flush();
  EXPECT_EQ(pipe.captured(), name);
  Console terminal(Captured(true));
  terminal.WriteHostText(name);
  terminal.Flush();
  EXPECT_EQ(terminal.captured(), "a b\xc3\xa9\u2190[2J??\u2302.txt");
  EXPECT_EQ(terminal.Column(), 15);
}

TEST(ConsoleTest, ColoursAskedForOutrankAMonochromeDisplay) {
  Console::Options options = Captured(true);
  options.mono = true;
  Console console(options);
  console.SetForeground(12);
  console.Write("a");
  console.SetAttribute(Console::kStartAttribute);
  console.AllowColours();
  EXPECT_FALSE(console.IsMono());
  console.SetForeground(12);
  console.Write("b");
  console.SetAttribute(Console::kStartAttribute);
  console.Flush();
  EXPECT_EQ(console.captured(), "a\x1b[0;91;49mb\x1b[0m");
}

TEST(ConsoleTest, APlainStreamDropsEveryControl) {
  Console console(Captured(true));
  console.MoveTo(2, 4);
  console.HideCursor();
  console.UsePlainStream();
  EXPECT_FALSE(console.IsTerminal());
  EXPECT_TRUE(console.IsMono());
  console.SetForeground(12);
  console.MoveTo(0, 0);
  console.ShowCursor();
  console.ClearScreen();
  console.Write("x");
  console.Flush();
  EXPECT_EQ(console.captured(), "\x1b[3;5H\x1b[?25lx");
}

TEST(ConsoleTest, HostNamesToCodePage437) {
  EXPECT_EQ(Utf8ToCp437("caf\u00e9"), "caf\x82");
  EXPECT_EQ(Utf8ToCp437("\u2500x"), "\xc4x");
  EXPECT_EQ(Utf8ToCp437("\u4e2d"), "_");            // no such character in the code page
  EXPECT_EQ(Utf8ToCp437("a\xff" "b"), "a_b");       // not UTF-8
  EXPECT_EQ(Utf8ToCp437("\xe2\x94"), "__");         // cut short
  EXPECT_EQ(Utf8ToCp437("\xc0\xaf"), "_");          // overlong
}

TEST(ConsoleTest, PrintableAsciiIsToldByEveryByteInEveryPlace) {
  // Names are looked at in pieces of eight or four bytes that may overlap, and the shortest
  // byte by byte: each byte value is tried in each place of a name of every length up to
  // more than two pieces of eight.
  for (size_t length = 1; length <= 19; ++length) {
    for (size_t place = 0; place < length; ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(length, 'a');
        name[place] = static_cast<char>(byte);
        bool printable = byte >= 0x20 && byte < 0x7f;
        ASSERT_EQ(IsPrintableAscii(name), printable) << length << " " << place << " " << byte;
        if (printable && length == 19) {
          EXPECT_EQ(Utf8ToCp437(name), name);
        }
      }
    }
  }
  EXPECT_TRUE(IsPrintableAscii(""));
}

}  // namespace
}  // namespace vls::platform
