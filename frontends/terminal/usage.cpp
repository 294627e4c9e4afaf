// The usage and version texts.
#include "frontends/terminal/usage.h"

#ifndef QEL_VERSION
#error "QEL_VERSION is set by the build"
#endif

namespace terminal {

// Holds the two fixed texts and decides by exact comparison whether a first argument asks for one
// of them. Nothing here prints: selfDescriptionOf only returns a choice, and the texts are
// constant arrays that outside code reads through the header's extern declarations. Those
// declarations must be seen before the definitions, since a namespace-scope const array is
// otherwise local to its file and would not link elsewhere. The adjacent literals below join into
// one string, so each line needs its own \n, and the option spellings listed here must be kept in
// step by hand with the comparisons in selfDescriptionOf.
const char usageText[] =
    "Usage: qel FILESPEC...       view each matching file in turn (* and ? in the last part)\n"
    "       qel -                 view standard input (also: command | qel)\n"
    "       qel                   print the about text\n"
    "       qel '*F'              wait for F1 to F10; the exit status is the key's number\n"
    "       qel '*Z'              play the speaker sweep\n"
    "       qel '*D'              dissolve the screen\n"
    "       qel '*COL ROW WIDTH COUNT [STEP]'\n"
    "                             pick one of the menu items the script wrote on the\n"
    "                             screen; the exit status is its number, 0 for Esc\n"
    "       qel --help | -h | --version\n"
    "A file named --help, -h or - is viewed as ./--help, ./-h or ./-.\n"
    "\n"
    "Keys of the viewer:\n"
    "  Down Up              one line         PgDn Space PgUp   one page\n"
    "  Home End             first, last page Left Right        pan 4 columns\n"
    "  F                    find, any case   S                 scan, exact case\n"
    "  A                    again            Alt-P             print, echo on or off\n"
    "  F1                   about screen     Esc               next file\n"
    "  Alt-L then Alt-M     quit             Ctrl-L            repaint the screen\n"
    "\n"
    "Environment:\n"
    "  TERM        the terminal's type; COLORTERM=truecolor (or 24bit) for exact colours\n"
    "  QEL_CHARSET cp437 shows every byte as its PC glyph; utf-8 (or utf8) shows UTF-8\n"
    "              text as text; unset, the locale (LC_ALL, LC_CTYPE, LANG) decides\n"
    "  QEL_TIMEOUT SECONDS[:DEFAULT]: *F and the menu end when no key came for that\n"
    "              long (0.3 is allowed), *F with DEFAULT (else 0), the menu as if\n"
    "              item DEFAULT were chosen (none or 0: as Esc); with no terminal at\n"
    "              all, both end at once with DEFAULT when one is given\n"
    "  QEL_EXTRAS  what goes beyond the PC program, words separated by commas or blanks:\n"
    "              keys (less's q, g, G, j, k, b, /, n...), wheel (the mouse wheel\n"
    "              scrolls), follow (Ctrl-End follows a growing file), stop (Esc or\n"
    "              Ctrl-C stops a search), status (readable size, place in the file);\n"
    "              all (every word)\n"
    "  ESCDELAY    milliseconds that tell a lone Esc from a key's sequence (50)\n"
    "  TMPDIR      where standard input is kept while it is viewed (else /tmp)\n"
    "  QEL_PRINTER where Alt-P prints: lp (unset), osc52 (the terminal's clipboard), or\n"
    "              a shell command given each burst on its input ('cat >> echo.txt')\n"
    "  PATH        finds lp, which prints, and the sound players\n"
    "\n"
    "Exit status: 0, the key's or item's number (or QEL_TIMEOUT's default), 128 + a signal,\n"
    "255 when refused.\n"
    "See qel(1) and README.md.\n";

// QEL_VERSION must expand to a quoted string literal, because it is joined to its neighbours at
// compile time: "1.2" gives "qel 1.2" and a newline, while a bare 1.2 does not compile.
const char versionText[] = "qel " QEL_VERSION "\n";

// The whole argument must match, case included, so "--HELP", "--help=x", "./--help", "-" and an
// empty view all give none. The view must not be built from a null pointer; a caller with no
// argument can pass an empty one.
SelfDescription selfDescriptionOf(std::string_view firstArgument) {
    if (firstArgument == "--help" || firstArgument == "-h") return SelfDescription::usage;
    if (firstArgument == "--version") return SelfDescription::version;
    return SelfDescription::none;
}

}  // namespace terminal
