// The BIOS keyboard, re-made: a queue of PC key codes (scan code in the high
// byte, character code in the low byte, as interrupt 16h returns them).
// In a terminal the keys come from ncurses; without one from standard input,
// decoded the same way; after the end of that input every read gives Esc.
// The graphics program feeds keys from SDL2 events through push_key and a pump.
#pragma once
#include <cstdint>

namespace platform {

// The Esc delay: how long the bytes after an Esc may take to arrive and still
// make one key with it (ESC O P is F1); after it a lone Esc is the Esc key.
// kEscDelayMs unless the environment's ESCDELAY (milliseconds, as ncurses
// reads it) says otherwise; a longer one lets a sequence be typed by hand.
constexpr int kEscDelayMs = 25;
int esc_delay_ms();

// Interrupt 16h, service 01h: true when a key is waiting (does not take it).
// Once input has ended it stays true: a read then gives Esc without waiting.
bool key_waiting();
// Interrupt 16h, service 00h: waits for a key and takes it. Draws first.
uint16_t read_key();
// True once read_key has handed out a key that came from the input (or
// push_key); the Esc that every read gives after the end of input does not
// count. A program without a terminal can so tell an operator's Esc from an
// input that ended before any key.
bool keys_taken();
// Appends a key to the queue (graphics events, tests).
void push_key(uint16_t key);

// A key source other than the terminal (the graphics kit's SDL2 events): called
// with wait = false to poll, and with wait = true while read_key has nothing; it
// pushes what it has with push_key. Null restores the terminal source.
using KeyPump = void (*)(bool wait);
void set_key_pump(KeyPump pump);

}  // namespace platform
