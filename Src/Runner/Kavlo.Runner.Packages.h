#pragma once

#include <string>
#include <vector>

// What a run starts from besides its project: the action packages whose
// actions it may use, and what a build server tells it (the build-server
// context and the trigger files).
namespace Kavlo::Runner {

class TConsole;

// Registers what the engine leaves to its hosts: the Set Metrics action
// with the standard metrics and their script constants, the Trigger Files
// iterator, the general, log and encryption option classes and the option
// that loads packages, which the error of an action without its package
// names. Once per process, after InitCore.
void RegisterHostActions();

// Loads the enabled packages of the user's package list and new package
// files of "ActionDefs" beside the program, which join the list, as the
// custom action service does (a package that does not load is printed as
// a warning and left out); then every package file (.pkg, .pkgx) of each
// folder, in name order, leaving the list alone (other entries of a folder
// are skipped). Raises EBadInput for a folder that is missing and for a
// package of a folder that cannot be read or does not load, naming it.
void LoadActionPackages(const std::vector<std::string>& folders, TConsole& console);

// Reads the build-server context file (scripts see it as Pontivar; its
// change sets become the trigger files), then the trigger-file list, which
// replaces them; either may be "". Raises EBadInput for a file that cannot
// be read.
void LoadBuildServerFiles(const std::string& contextFile, const std::string& triggerFilesFile);

} // namespace Kavlo::Runner
