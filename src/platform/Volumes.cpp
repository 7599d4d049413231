#include "Volumes.h"

#include <unistd.h>

// Minimal stand-ins until the volume list is built.
std::vector<Volume> VolumeList() { return {Volume{"/", "", "", "", TDriveType::dtFixed}}; }

std::vector<Volume> ParseMountInfo(const std::string&) { return VolumeList(); }

std::string VolumeRootOf(const std::string&, const std::vector<Volume>&) { return "/"; }

std::string CurrentDriveRoot() { return "/"; }

bool SetCurrentDrive(const std::string& root) { return ::chdir(root.c_str()) == 0; }

QString VolumeText(const Volume& volume) { return QString::fromStdString(volume.root); }
