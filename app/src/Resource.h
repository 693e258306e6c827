/*
 * Integer identifiers for menu and toolbar commands, status-bar panes, two resources and one
 * dialog, kept in one header so that the code building actions and the code testing them compares
 * the same values. Being inline constexpr, they can be included anywhere without duplicate
 * definitions.
 */
#pragma once

// Command and pane identifiers. Every QAction carries its identifier as data, so the numbers
// stay those of the original resource script.

inline constexpr int ID_FILE_NEW = 57600;
// The file commands run consecutively from 57600 with no constant at 57605, and the print commands
// follow at 57606 to 57609.
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_DIRECT = 57608;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;  // .. +3 for the four recent files
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_WINDOW_TILE_VERT = 57652;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_FINDER = 57667;
inline constexpr int ID_CONTEXT_HELP = 57669;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// The program's own commands and panes form one block from 32772 to 32801; no constant here takes
// 32798.
inline constexpr int ID_FILE_NEW_FISCHER = 32772;
inline constexpr int ID_VIEW_ARROWS = 32773;
inline constexpr int ID_VIEW_ROTATE = 32774;
inline constexpr int ID_MATERIAL_SHOW = 32775;
inline constexpr int ID_MATERIAL_ALL = 32776;
inline constexpr int ID_MATERIAL_BALANCED = 32777;
inline constexpr int ID_VIEW_MOVES = 32778;
inline constexpr int ID_MODE_HUMAN = 32779;
inline constexpr int ID_MODE_COMPUTER_WHITE = 32780;
inline constexpr int ID_MODE_COMPUTER_BLACK = 32781;
inline constexpr int ID_MODE_COMPUTER_COMPUTER = 32782;
inline constexpr int ID_OPTIONS_BOOK = 32783;
inline constexpr int ID_OPTIONS_LEVEL = 32784;  // the "Spielstufe" sub-menu
inline constexpr int ID_LEVEL_1 = 32785;        // .. ID_LEVEL_7 = 32791
// The seven level commands are consecutive, so a level command's position is id - ID_LEVEL_1, from
// 0 for the first to 6 for the last.
inline constexpr int ID_LEVEL_7 = 32791;
inline constexpr int ID_OPTIONS_MOVE_NOW = 32792;
inline constexpr int ID_GANTOR_PROMPT = 32793;  // prompt text only, no command
inline constexpr int ID_INDICATOR_GANTOR = 32794;
inline constexpr int ID_INDICATOR_EVAL = 32795;
inline constexpr int ID_INDICATOR_LEVEL = 32796;
inline constexpr int ID_INDICATOR_MODE = 32797;
inline constexpr int ID_GANTOR_OPEN = 32799;
inline constexpr int ID_GANTOR_CONFIGURE = 32800;
inline constexpr int ID_VIEW_NOTATION = 32801;

// Three further pane identifiers, outside both blocks above.
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;

// None of these three falls inside the command ranges above.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_MerovinTYPE = 129;
inline constexpr int IDD_ABOUTBOX = 100;
