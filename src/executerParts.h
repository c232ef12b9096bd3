// What the executer's files share and nothing else uses: names and words of
// the command lines, and how a worker tells the output pane and the user.
#pragma once

#include "layouts/messagePanel.h"

#include <string>
#include <string_view>
#include <vector>

struct WorkerSnapshot;

namespace executerParts {

// Names and words (executerCommands.cpp). Any thread.
std::string lower(std::string s);
bool contains(const std::vector<std::string>& words, std::string_view w);
bool startsWith(std::string_view s, std::string_view p);
std::string fileStem(const std::string& path); // the last component without its extension
std::string withoutExtension(const std::string& path);
std::string extensionOf(const std::string& path); // lower case, with its dot
std::string folderOf(const std::string& path);
bool isAbsoluteName(std::string_view p);
bool validFileName(std::string_view name);
bool isExecutableFile(const std::string& path);
bool isCompiledProgram(const std::string& path);
bool targetInsideProject(const std::string& target);
std::vector<std::string> words(const std::string& text);
void appendWords(std::vector<std::string>& to, const std::vector<std::string>& from);
std::string objectFolderOption(const std::vector<std::string>& options);

// The user's side (executerFeedback.cpp). The first three on the GUI thread.
void printOutput(const std::string& text, bool replace);
void showOutput(); // the message window open on the output pane
void refocus();    // the active document
// Any thread.
void post(const WorkerSnapshot& s, OutputEvent event);
void print(const WorkerSnapshot& s, std::string text);
// Closes the "Compiling......" window here or through the pane; tip is null after.
void closeTip(const WorkerSnapshot& s, iup::Ihandle*& tip);
void announceCompileResult(const WorkerSnapshot& snapshot, bool success, bool last);

} // namespace executerParts
