#include "forms/Terminal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "rtl/System.h"

namespace vcl {

namespace {

// The live terminal, for the signal handler.
std::atomic<bool> Active{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction SavedActions[std::size(kSignals)];

// Gives the terminal back before the signal does what it did before
// (usually ending the program), so the shell is not left in raw mode.
void RestoreOnSignal(int Signal) {
  if (Active.exchange(false)) endwin();
  for (size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == Signal) sigaction(Signal, &SavedActions[i], nullptr);
  raise(Signal);
}

// How long a key read waits before it looks at the terminal's size again.
// The resize signal can arrive just before the read starts waiting, where
// it would otherwise go unseen until the next key.
constexpr int kKeyPollMs = 200;

// The terminal's size when it differs from the screen's, so that a resize
// is noticed whether or not its signal reached the key read.
bool SizeChanged(int& Rows, int& Cols) {
  winsize Size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0 || Size.ws_col == 0) return false;
  Rows = Size.ws_row;
  Cols = Size.ws_col;
  return Rows != LINES || Cols != COLS;
}

enum TPair : short { kPairWindow = 1, kPairFrame, kPairField, kPairFocused, kPairButton, kPairHotKey, kPairError };

chtype AttrOf(TTermAttr Attr, bool Colors) {
  if (!Colors) {
    switch (Attr) {
      case taFrame: return A_BOLD;
      case taField: return A_UNDERLINE;
      case taFocused: return A_REVERSE;
      case taDefaultButton: return A_BOLD;
      case taHotKey: return A_UNDERLINE;
      case taDisabled: return A_DIM;
      case taError: return A_BOLD;
      default: return A_NORMAL;
    }
  }
  switch (Attr) {
    case taWindow: return COLOR_PAIR(kPairWindow);
    case taFrame: return COLOR_PAIR(kPairFrame) | A_BOLD;
    case taField: return COLOR_PAIR(kPairField);
    case taFocused: return COLOR_PAIR(kPairFocused);
    case taButton: return COLOR_PAIR(kPairButton);
    case taDefaultButton: return COLOR_PAIR(kPairButton) | A_BOLD;
    case taHotKey: return COLOR_PAIR(kPairHotKey) | A_BOLD;
    case taDisabled: return COLOR_PAIR(kPairWindow) | A_DIM;
    case taError: return COLOR_PAIR(kPairError) | A_BOLD;
    default: return A_NORMAL;
  }
}

}  // namespace

bool TTerminal::Available() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

TTerminal::TTerminal() {
  if (!Available()) throw EInvalidOperation("Not a terminal");
  if (Active.exchange(true)) throw EInvalidOperation("The terminal is already in use");
  // Ours before ncurses starts, so that it keeps its own (which would end
  // the program with another status) out and the program's come back after.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction Action {};
    Action.sa_handler = RestoreOnSignal;
    sigemptyset(&Action.sa_mask);
    sigaction(kSignals[i], &Action, &SavedActions[i]);
  }
  SCREEN* Screen = newterm(nullptr, stdout, stdin);
  if (Screen == nullptr) {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &SavedActions[i], nullptr);
    Active = false;
    throw EInvalidOperation("Cannot set up the terminal");
  }
  FScreen = Screen;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(50);
  timeout(kKeyPollMs);
  if (has_colors() && start_color() == OK) {
    FColors = true;
    init_pair(kPairWindow, COLOR_BLACK, COLOR_WHITE);
    init_pair(kPairFrame, COLOR_BLUE, COLOR_WHITE);
    init_pair(kPairField, COLOR_BLACK, COLOR_CYAN);
    init_pair(kPairFocused, COLOR_WHITE, COLOR_BLUE);
    init_pair(kPairButton, COLOR_BLACK, COLOR_GREEN);
    init_pair(kPairHotKey, COLOR_RED, COLOR_WHITE);
    init_pair(kPairError, COLOR_RED, COLOR_WHITE);
  }
  Clear();
}

TTerminal::~TTerminal() {
  if (Active.exchange(false)) endwin();
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &SavedActions[i], nullptr);
  delscreen(static_cast<SCREEN*>(FScreen));
  std::fflush(stdout);
}

int32_t TTerminal::Rows() const { return LINES; }

int32_t TTerminal::Cols() const { return COLS; }

bool TTerminal::InScreen(int32_t Row, int32_t Col) const { return Row >= 0 && Row < LINES && Col >= 0 && Col < COLS; }

void TTerminal::Clear() {
  bkgdset(' ' | A_NORMAL);
  erase();
}

void TTerminal::Put(int32_t Row, int32_t Col, std::string_view Text, TTermAttr Attr) {
  if (Row < 0 || Row >= LINES) return;
  const chtype A = AttrOf(Attr, FColors);
  for (size_t i = 0; i < Text.size(); ++i) {
    const int32_t C = Col + static_cast<int32_t>(i);
    if (!InScreen(Row, C)) continue;
    // Control bytes would move the cursor; they show as a dot instead.
    const unsigned char Ch = static_cast<unsigned char>(Text[i]);
    mvaddch(Row, C, (Ch < 32 || Ch == 127 ? '.' : Ch) | A);
  }
}

void TTerminal::Fill(int32_t Row, int32_t Col, int32_t Width, TTermAttr Attr) {
  if (Width > 0) Put(Row, Col, std::string(static_cast<size_t>(Width), ' '), Attr);
}

void TTerminal::HLine(int32_t Row, int32_t Col, int32_t Width, TTermAttr Attr) {
  const chtype A = AttrOf(Attr, FColors);
  for (int32_t C = Col; C < Col + Width; ++C)
    if (InScreen(Row, C)) mvaddch(Row, C, ACS_HLINE | A);
}

void TTerminal::Box(int32_t Row, int32_t Col, int32_t Height, int32_t Width, TTermAttr Attr) {
  if (Height < 2 || Width < 2) return;
  const chtype A = AttrOf(Attr, FColors);
  const int32_t Bottom = Row + Height - 1, Right = Col + Width - 1;
  auto At = [&](int32_t R, int32_t C, chtype Ch) {
    if (InScreen(R, C)) mvaddch(R, C, Ch | A);
  };
  HLine(Row, Col + 1, Width - 2, Attr);
  HLine(Bottom, Col + 1, Width - 2, Attr);
  for (int32_t R = Row + 1; R < Bottom; ++R) {
    At(R, Col, ACS_VLINE);
    At(R, Right, ACS_VLINE);
  }
  At(Row, Col, ACS_ULCORNER);
  At(Row, Right, ACS_URCORNER);
  At(Bottom, Col, ACS_LLCORNER);
  At(Bottom, Right, ACS_LRCORNER);
}

void TTerminal::SetCursor(int32_t Row, int32_t Col) {
  FCursorRow = InScreen(Row, Col) ? Row : -1;
  FCursorCol = Col;
}

void TTerminal::Refresh() {
  if (FCursorRow >= 0) {
    curs_set(1);
    move(FCursorRow, FCursorCol);
  } else {
    curs_set(0);
  }
  refresh();
}

TTermKey TTerminal::ReadKey() {
  for (;;) {
    const int Ch = getch();
    TTermKey K;
    switch (Ch) {
      case ERR: {
        int Rows = 0, Cols = 0;
        if (!SizeChanged(Rows, Cols)) continue;
        resize_term(Rows, Cols);
        K.Resized = true;
        return K;
      }
      case KEY_RESIZE: K.Resized = true; return K;
      case KEY_UP: K.Key = vkUp; return K;
      case KEY_DOWN: K.Key = vkDown; return K;
      case KEY_LEFT: K.Key = vkLeft; return K;
      case KEY_RIGHT: K.Key = vkRight; return K;
      case KEY_HOME: K.Key = vkHome; return K;
      case KEY_END: K.Key = vkEnd; return K;
      case KEY_PPAGE: K.Key = vkPrior; return K;
      case KEY_NPAGE: K.Key = vkNext; return K;
      case KEY_DC: K.Key = vkDelete; return K;
      case KEY_IC: K.Key = vkInsert; return K;
      case KEY_BTAB: K.Key = vkTab; K.Shift = {ssShift}; return K;
      case KEY_ENTER: case '\r': case '\n': K.Key = vkReturn; return K;
      case '\t': K.Key = vkTab; return K;
      case 3: K.Key = vkEscape; return K;
      case KEY_BACKSPACE: case 8: case 127: K.Char = '\b'; return K;
      case 27: {
        // Alt+key arrives as Esc followed at once by the key.
        timeout(0);
        const int Next = getch();
        timeout(kKeyPollMs);
        if (Next == ERR || Next == 27) {
          K.Key = vkEscape;
        } else if (Next == KEY_DOWN) {
          K.Key = vkDown;
          K.Shift = {ssAlt};
        } else if (Next > 32 && Next < 127) {
          K.Key = static_cast<uint16_t>(std::toupper(Next));
          K.Shift = {ssAlt};
        } else {
          continue;
        }
        return K;
      }
      default:
        if (Ch >= KEY_F(1) && Ch <= KEY_F(12)) {
          K.Key = static_cast<uint16_t>(vkF1 + (Ch - KEY_F(1)));
          return K;
        }
        if (Ch >= 32 && Ch < 256) {
          K.Char = static_cast<char>(Ch);
          return K;
        }
        continue;  // keys the forms do not use
    }
  }
}

}  // namespace vcl
