// Preview mode: the scene in a window the system names. The still form draws
// the scene's picture once, stretched, from the project-file entry alone,
// unpacked to a private temporary file that is always removed again. The live
// form keeps a surface of its own in that window and runs the scene on it at
// the window's size and a low frame rate until the window goes away. Windows
// are reached through the platform's TPreviewHost.
#pragma once

#include <cstdint>
#include <string>

#include "core/uClock.h"
#include "platform/uPlatform.h"

namespace veldra {

inline constexpr char kPreviewProjectFile[] = "~QVTemp.QVP";

// A frame every 100 ms: the system's own savers run about as fast in the
// little window, and the scene's motion follows the time, not the frames.
inline constexpr uint32_t kLivePreviewFrameMs = 100;

// What the live preview shows when the program carries no scene at all: the
// bare player someone installed instead of a saver built from it.
inline constexpr char kNoSceneText[] =
    "This player carries no scene.\n"
    "Make one with:\n"
    "veldra.exe pack MyScene\n"
    "-o MyScene.scr\n"
    "--player VeldraPlayer.scr";

// Reads the window argument first (EConvertError when it is not a number),
// waits for the window to be visible (giving up when it is gone), draws, and
// removes the temporary project file. tempFolder ends in a separator.
void RunPreviewMode(const std::string& windowArg, const std::string& programPath, const std::string& tempFolder,
                    TPreviewHost& host);

// The live preview: reads the window argument and waits for the window as the
// still form does, unpacks the scene into packageFolder (a folder of this
// process alone, so that it never meets a saver or the settings dialog
// playing the same scene), and shows a frame every kLivePreviewFrameMs, at
// the speed the settings give, until the window goes away; the folder is
// removed then. A program without a scene shows kNoSceneText; a scene
// that cannot start leaves the surface black. The engine runs on clock, the
// system's through the objects' environment when null.
void RunLivePreview(const std::string& windowArg, const std::string& programPath, const std::string& packageFolder,
                    TLivePreviewHost& host, TTickClock* clock = nullptr);

// The private package folder of one preview process. tempFolder ends in a
// separator, which the folder's name ends in too.
std::string PreviewPackageFolder(const std::string& tempFolder, int64_t processId, const std::string& programPath);

}  // namespace veldra
