// The program's system calls in one include: types, messages and windows, kernel
// objects, processes, pipes, libraries, system information, drives, file times,
// file moves and registry.
// TRegistry is in <win/Registry.h>, the installation settings in <win/Install.h>.
#pragma once

#include <win/Drives.h>
#include <win/FileTime.h>
#include <win/Files.h>
#include <win/Handles.h>
#include <win/Messages.h>
#include <win/Process.h>
#include <win/RegistryApi.h>
#include <win/WinTypes.h>
