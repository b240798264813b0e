#pragma once

// The controllers a session makes and hands to its main window, which uses them without owning them. A
// window made without them (tests, tools) makes its own.

class AccountController;
class DownloadsController;
class HandOffController;
class ReadingController;
class ShelfController;

struct ShellControllers
{
    AccountController *account = nullptr;
    DownloadsController *downloads = nullptr;
    HandOffController *handOff = nullptr;
    ReadingController *reading = nullptr;
    // The shelf and its controller; the window hands it its page stack.
    ShelfController *shelf = nullptr;
};
