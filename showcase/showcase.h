// SHOWCASE, the EGA/VGA sales slideshow: every routine and global of the
// program in one header, shared by its modules and its tests.
//
// The display engine (isevga.cpp, egainit.cpp, egafade.cpp, ...) owns the
// adapter, the two pages and all palette work; the picture and text modules
// (imgfile.cpp, imgtext.cpp, ...) read the NAME1.img / NAME2.img picture files
// into the hidden page and type slide texts onto the shown one. The driver
// (MAIN, GENDELAY) runs the title, the menu and the four topics.
//
// Integers are 16 bits where the show relies on it (the globals below); the
// routines take plain ints and work in 16-bit arithmetic inside.
#pragma once
#include <cstdint>

// ---- Display engine --------------------------------------------------------

// Palettes of 17 bytes, EGA palette register values (bit 0 blue, 1 green,
// 2 red, 3 weak blue, 4 weak green, 5 weak red); only entries 0-15 are ever
// sent to the hardware, the 17th is copied along.
extern uint8_t EGAP2B[17];  // target palette: the colours the pictures are meant for
extern uint8_t EGAP[17];    // working palette: what EGAPAL16 last sent
extern uint8_t EGAORG[17];  // saved palette: target copy while a substitution runs

extern int16_t EGAPAGR;     // page being shown, 0 or 1
extern int16_t EGAPAGW;     // page pictures are loaded into, the other one
extern int16_t GDRIV;       // graphics driver number as the kit defines it
extern int16_t GMODE;       // graphics mode number

int ISEVGA();               // 1 when an EGA or VGA display is there, 0 when not
int EGAINIT();              // graphics on, all 16 entries black; always 1
void EGADINIT();            // graphics off, back to the text mode
void EGAPAL16();            // sends EGAP entries 0-15 to the hardware
// Bit 2 of mode: cut (set) or eight-step bit fade (clear); bit 0: towards the
// target palette (set) or towards black (clear). In use: 4, 5 and 0.
void EGAFADE(int mode);
void EGAFLIP(int mode_out, int mode_in);
void PALFLASH(int index, int other, int count);
// Index lists are arrays of 16-bit palette indices.
void SETCYCLE(const int16_t* list, int count, int on, int source);
void PALCYCLE(const int16_t* list, int count, int delay_ms, int duration, int index_a,
              int index_b, int twice);

// ---- Picture files and slide text ------------------------------------------

extern int16_t WID;         // width - 1 of the picture part read last
extern int16_t LEN;         // height - 1 of the picture part read last
extern uint16_t IMGSIZ;     // its size in the kit's image layout
extern int16_t YP;          // screen row where the next text line starts
// Where the pictures are installed; IMGFILE looks there for a file that the
// current directory does not hold (null or empty: nowhere else).
extern const char* IMGDIR;

void IMGFILE(const char* name, int x, int y);
void IMGLOAD(const char* name);
void IMGSHOW(const char* name, int mode_out, int mode_in);
void IMGCLOSE();
// y < 0 continues at YP. Text bytes: 80h and above select colour (byte - 80h),
// 0Ah ends a line, 09h moves to the next tab stop, anything else is drawn; the
// text ends with a zero byte.
void IMGTEXT(int x, int y, const unsigned char* text);
// Tab stops lie every kTabStop pixels from a line's start: the stop after
// the screen column at_x on a line starting at column line_x.
constexpr int kTabStop = 160;
int TABSTOP(int line_x, int at_x);
void OUTCLIK();

// ---- Slideshow driver ------------------------------------------------------
// These are defined by the driver's modules. Keep their definitions (and those
// of the text tables) out of main.cpp: the engine's modules use C and SKIPWAIT,
// and the unit tests link every module except main.cpp.

extern int16_t C;           // last key code from GETCHC, 0 when a wait timed out
extern int16_t AUTODLAY;    // wait per slide in seconds, 3200 unless given
extern int16_t AUTOMODE;    // non-zero while the show runs unattended
extern int16_t SKIPWAIT;    // non-zero: the next wait is skipped

int GENDELAY(int seconds);  // waits for a key; its code, or 0 on timeout
int MAIN(int argc, char** argv);

// The main loop's state: topic 0 the menu, 1-4 a topic, -1 ending.
struct ShowState {
  int topic = 0;
  int step = 0;
  int last_topic = 0;  // the topic the unattended show continues from
  int idle = 0;        // timeouts counted under "/a"
  int quit = 0;
};
// One turn of the main loop's key handling for the key (0: the wait timed out).
void SHOWKEY(ShowState& state, int key, int slash_a);
// Runs one step of a topic's script; 0 when it was the topic's last step.
int SHOWSTEP(int topic, int step);

// The 26 slide text tables, zero-terminated byte strings (a byte array may be
// initialised from a string literal; split literals after a hex escape).
extern const unsigned char DEMOM1[];
extern const unsigned char DEMOM1A[];
extern const unsigned char DEMOM1B[];
extern const unsigned char DEMOM1C[];
extern const unsigned char DEMOM1D[];
extern const unsigned char DEMOM1E[];
extern const unsigned char DEMOM1F[];
extern const unsigned char DEMOM2[];
extern const unsigned char DEMOM2A[];
extern const unsigned char DEMOM2A1[];
extern const unsigned char DEMOM2B[];
extern const unsigned char DEMOM3[];
extern const unsigned char DEMOM3A[];
extern const unsigned char DEMOM3B[];
extern const unsigned char DEMOM3C[];
extern const unsigned char DEMOM3D[];
extern const unsigned char DEMOM4[];
extern const unsigned char DEMOM4A[];
extern const unsigned char DEMOM4A1[];
extern const unsigned char DEMOM4A2[];
extern const unsigned char DEMOM4B[];
extern const unsigned char DEMOM4C[];
extern const unsigned char DEMOM4D[];
extern const unsigned char DEMOM4F[];
extern const unsigned char DEMOM4G[];
extern const unsigned char DEMOM4H[];
