/*
 * Gives the number by which the main window loads its icon.
 */
#pragma once
#define IDI_QUILLON 101
