// The slide texts of the show: 26 zero-terminated byte strings typed over the
// pictures by IMGTEXT. A byte of 80h and above selects the drawing colour (the
// byte - 80h: 0 white, 1 light red, 2 light green, 3 yellow, 6 light cyan,
// 8 light grey in the show's palette), 0Ah ends a line, 09h moves to the next
// tab stop (a column in the proportional font), every other byte is a
// character. Lines hold at most 66 characters; runs of blanks put words beside
// the elements of the picture underneath.
#include "showcase/showcase.h"

// Adjacent literals are joined with nothing between them, so the "\n" is what separates two lines:
// without the first one the text would read "cananswer". The numbers also have to stay in literals
// of their own. A hex escape takes every hex digit that follows, so "\x83" written together with
// 256 would be one oversized escape instead of a colour byte and three digits. The element type is
// unsigned so that bytes from 80h up compare as 128 and more, not as negative values.
const unsigned char DEMOM1[] =
    "\x80" "The Velto BBS is a multi-user Bulletin Board System that can" "\n"
    "answer up to " "\x83" "256" "\x80" " callers at the same time on a single PC." "\n"
    "Every line runs a session of its own: mail, forums, files," "\n"
    "teleconferences, games and on-line ordering all go on side by" "\n"
    "side, and no caller ever waits for another." "\n"
    "\n"
    "It runs under plain DOS on an ordinary IBM-compatible PC. No" "\n"
    "network, no multitasker and no second computer are needed." "\n"
    "Start with a few lines and grow as your callers come: the" "\n"
    "software is the same from " "\x83" "2" "\x80" " lines to " "\x83" "256" "\x80" ".";

// Three blanks at the start of each list line are enough to align the list even in a proportional
// font, because equal runs of blanks have equal width. Columns further to the right need the tab
// used in DEMOM3.
const unsigned char DEMOM1A[] =
    "\x80" "What it takes to run the BBS:" "\n"
    "\n"
    "   an AT-class PC or better, with a 286 processor or faster" "\n"
    "   640K of memory and a hard disk of 20 megabytes or more" "\n"
    "   DOS 3.1 or later and an EGA, VGA or monochrome display" "\n"
    "   one modem or direct serial line for every caller" "\n"
    "\n"
    "With more than a few lines, multi-port serial cards take over" "\n"
    "from the PC's own COM ports, so one machine carries them all.";

// The figures here belong together with DEMOM1: 16 cards of 16 lines make the 256 callers promised
// there, so a change to one text calls for a change to the other.
const unsigned char DEMOM1B[] =
    "\x80" "Serial lines come from intelligent multi-port cards. Each" "\n"
    "\x86" "Linkrack" "\x80" " card carries 16 lines, and 16 cards fit in one PC." "\n"
    "The cards do the serial work, so the PC stays free for callers.";

// The split after the colour byte matters here: A is a hex digit, and "\x80" joined to "Any" would
// be read as the escape 80Ah. The same holds for 86h before the d of "direct".
const unsigned char DEMOM1C[] =
    "\x80" "Any standard modem will do, from 300 to 9600 baud," "\n"
    "and " "\x86" "direct lines" "\x80" " connect local terminals without a modem." "\n"
    "Fast and slow modems mix freely on the same system.";

// One colour byte serves all four lines, since a line end does not select a colour.
const unsigned char DEMOM1D[] =
    "\x80" "Installation takes an afternoon: copy the disks, answer the" "\n"
    "set-up program's questions about your lines and your modems," "\n"
    "and the BBS is ready for its first caller. Every option can be" "\n"
    "changed later from the operator's menus, without programming.";

const unsigned char DEMOM1E[] =
    "\x80" "The operator's console shows every line at a glance: who is on," "\n"
    "what each caller is doing and for how long. Chat with a caller," "\n"
    "watch a session, or take a line out of service at any moment.";

// The colour goes back to 80h before the full stop, so only the name is yellow and the stop is
// white like the sentence.
const unsigned char DEMOM1F[] =
    "\x80" "All of this on one PC, from one set of disks. Next: how a" "\n"
    "caller reaches " "\x83" "The Velto BBS" "\x80" ".";

// The second line of step 4 starts with six blanks to match the three blanks, the two characters
// of "4." and the one blank before "The". The colour bytes between them are not characters and do
// not count towards the indent.
const unsigned char DEMOM2[] =
    "\x80" "A caller needs no more than a computer or a terminal and a" "\n"
    "modem. Any communications program will do:" "\n"
    "\n"
    "   " "\x86" "1." "\x80" " The caller dials your number, and the BBS answers." "\n"
    "   " "\x86" "2." "\x80" " The logon screen asks for a user ID and a password." "\n"
    "   " "\x86" "3." "\x80" " New callers sign themselves up in a minute or two." "\n"
    "   " "\x86" "4." "\x80" " The main menu appears: in colour when the caller's" "\n"
    "      terminal shows ANSI colour, in plain text when it does not." "\n"
    "\n"
    "Menus are short and clear, and commands can be typed ahead, so" "\n"
    "experienced callers move as fast as they can type. Help is one" "\n"
    "keystroke away on every menu, and each caller may choose the" "\n"
    "language the menus speak.";

// The wording depends on the picture: the board has to be below the text and the answering lamps
// red. The sentence stops at "..." and DEMOM2A1 takes it up with the green lamps, so the two texts
// should be changed as a pair.
const unsigned char DEMOM2A[] =
    "\x80" "Every line is independent. While one caller reads the forums," "\n"
    "another uploads a file and a third plays a game: the board" "\n"
    "below shows a busy evening, one lamp for each line." "\n"
    "\n"
    "The " "\x86" "operator's console" "\x80" " shows every line at a glance. Watch" "\n"
    "the lamps of the lines that are answering a call right now:" "\n"
    "they flash red...";

const unsigned char DEMOM2A1[] =
    "\x80" "...and the lamps of callers who have logged on turn green." "\n"
    "A caller who hangs up frees the line at once, and the BBS is" "\n"
    "ready for the next call within a second.";

// The last line is the end of the sentence above it, pushed to the right by blanks. Adding or
// removing blanks moves these words against the picture.
const unsigned char DEMOM2B[] =
    "\x80" "However they come in, by modem, by direct line or through a" "\n"
    "network, all callers meet in the same teleconferences, read" "\n"
    "the same forums and share the same files. Every one of them can" "\n"
    "                                               access the BBS.";

// Each entry switches to yellow for the label and back to white before the tab, so the
// descriptions are white. The tab lines them up where blanks could not, as the labels differ in
// width. A label has to end left of the common stop, or its tab would go on to a later one; the
// longest have 15 characters after two blanks. The 80h on the second line draws nothing and only
// ends the heading's colour.
const unsigned char DEMOM3[] =
    "\x86" "What your callers find on The Velto BBS:" "\n"
    "\x80" "\n"
    "  " "\x83" "Electronic mail" "\x80" "\t" "private letters between any two users" "\n"
    "  " "\x83" "Forums" "\x80" "\t" "public message areas on every subject" "\n"
    "  " "\x83" "File libraries" "\x80" "\t" "uploads and downloads, keyword search" "\n"
    "  " "\x83" "Teleconferences" "\x80" "\t" "live talk among callers on many lines" "\n"
    "  " "\x83" "Games" "\x80" "\t" "played by callers across the lines" "\n"
    "  " "\x83" "Ordering" "\x80" "\t" "orders taken on-line from your catalogue" "\n"
    "  " "\x83" "Polls" "\x80" "\t" "questionnaires, with reports of answers" "\n"
    "\n"
    "All of it is included; add-on modules bring still more.";

// Colour bytes take no room in a line: the first one has 62 drawn characters, within the limit of
// 66, though it holds 64 bytes before its 0Ah.
const unsigned char DEMOM3A[] =
    "\x83" "Electronic mail" "\x80" " reaches one user, a list of users or everyone." "\n"
    "A letter can carry a file, the sender can ask for a receipt," "\n"
    "and a reply is one keystroke away. Callers are told of new mail" "\n"
    "as they log on, and the forums keep public discussions in order" "\n"
    "by subject, each with its own operator.";

const unsigned char DEMOM3B[] =
    "\x83" "File libraries" "\x80" " hold programs, pictures and documents for" "\n"
    "download. Callers find files by name, by date or by keyword," "\n"
    "upload their own with a description, and every download is" "\n"
    "counted, so you know which files your callers really want.";

const unsigned char DEMOM3C[] =
    "\x80" "In " "\x83" "teleconferences" "\x80" " callers on different lines talk to each" "\n"
    "other live, in public channels or in private. Whispers, actions" "\n"
    "and moderated channels keep the talk lively and orderly, and" "\n"
    "the games let callers play against each other across the lines.";

const unsigned char DEMOM3D[] =
    "\x80" "With " "\x83" "polls and questionnaires" "\x80" " you ask your callers what" "\n"
    "they think: each user answers once, the latest answers count," "\n"
    "and the operator's report tallies every question by male and" "\n"
    "female, paid and free users. On-line " "\x83" "ordering" "\x80" " takes orders" "\n"
    "for your goods and services straight from your catalogue.";

const unsigned char DEMOM4[] =
    "\x80" "The Velto BBS knows who is calling. Every user belongs to a" "\n"
    "class, and the class decides what the user may do: which menus" "\n"
    "appear, how long a call may last, how many files may be taken" "\n"
    "and what each service costs. Classes are defined by you, as" "\n"
    "many as you need, and a user moves from class to class as the" "\n"
    "account changes: a new caller, a paying member, a sponsor, a" "\n"
    "forum operator, and you, the system operator.";

// The quotes around Visitor are escaped only for the compiler and are stored as plain quote
// characters. The first of the two closing 0Ah bytes ends the line and the second adds an empty
// one. Besides this text only DEMOM4A1 ends with 0Ah.
const unsigned char DEMOM4A[] =
    "\x80" "Each class opens some doors and keeps others shut. A caller" "\n"
    "of the class \"Visitor\" in this picture has the run of the" "\n"
    "features that light up in " "\x82" "green" "\x80" "..." "\n"
    "\n";

// This carries on the sentence left open by DEMOM4A, and its closing 0Ah ends the line ahead of
// the contrasting words in DEMOM4A2.
const unsigned char DEMOM4A1[] =
    "\x80" "...may look into these for " "\x81" "ten minutes" "\x80" " a call..." "\n";

// The colour is not set back to white at the end. The other texts do not depend on that, because
// each of the 26 starts with a colour byte of its own.
const unsigned char DEMOM4A2[] =
    "\x81" "...but not to these:";

const unsigned char DEMOM4B[] =
    "\x80" "Classes change by themselves. When a visitor subscribes, when" "\n"
    "a member's paid time runs out or a sponsor's credit is spent," "\n"
    "the BBS moves the user to the next class at once, and the menus" "\n"
    "follow: nobody has to sit at the console to keep accounts.";

const unsigned char DEMOM4C[] =
    "\x83" "Accounting" "\x80" " is built in. Every call, every minute on line," "\n"
    "every download and every service used can be charged in" "\n"
    "credits, at rates you set for each class and each hour of the" "\n"
    "day. Callers see their balance at any time, and the operator's" "\n"
    "reports show what each user has spent and what each line earns.";

// The grey sentence runs over a line end, and each of its two parts selects 88h and returns to
// 80h. Either line can therefore be reworded or moved without its colour spilling into the next.
const unsigned char DEMOM4D[] =
    "\x80" "Security comes first. Passwords are never shown, callers can" "\n"
    "be asked to call back, and a caller who fails to log on three" "\n"
    "times is cut off and reported. " "\x88" "Each class can be locked out" "\x80" "\n"
    "\x88" "of any menu, forum or file library" "\x80" ", and the console can" "\n"
    "lock out a user, a line or a whole class at any moment.";

// The second and third lines have 64 characters each, two short of the limit, so even a short
// added word means breaking the lines anew.
const unsigned char DEMOM4F[] =
    "\x80" "Statistics tell you how the system is used: calls per line and" "\n"
    "per hour, the busiest times of the day, the most read forums and" "\n"
    "the most wanted files, new users per week and the income of each" "\n"
    "class. The operator's screens show them live, and in reports.";

const unsigned char DEMOM4G[] =
    "\x80" "The audit trail records everything that matters: logons and" "\n"
    "logoffs, failed passwords, new accounts, changes of class and" "\n"
    "credit, uploads, and every command the operators give. Each" "\n"
    "entry carries the date, the time, the line and the user, so" "\n"
    "nothing that happens on the system goes unnoticed.";

const unsigned char DEMOM4H[] =
    "\x80" "Support comes from the people who wrote the system. Every" "\n"
    "licence includes a year of updates and help by telephone and on" "\n"
    "our own support BBS, where operators trade ideas, download new" "\n"
    "modules and talk to the developers. Call us, and see how far" "\n"
    "your BBS can go.";
