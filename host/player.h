// The script player: plays a dialog the way its layout would, step by step,
// through the data source's registered names only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/script.h"

struct _RIMAGE;
class DialogSession;
class IDataSource;
namespace Framework {
class ImageDC;
}

namespace evkhost {

// How a played run ended.
enum class PlayOutcome {
    NotRun,      // the dialog never opened
    Accepted,    // "ok"
    Cancelled,   // "cancel", or the script ended without either
    CheckFailed, // a check step found another value (the dialog was cancelled)
    Error,       // a step could not be validated or run (the dialog was cancelled)
};

class ScriptPlayer {
public:
    // Relative draw paths are taken inside baseDir (the current folder when
    // empty). Messages go to out; errors to err.
    ScriptPlayer(std::vector<Step> steps, std::ostream& out, std::ostream& err,
                 std::filesystem::path baseDir = {});

    // The dialog player for the user-interface manager. The first run plays
    // the script; a dialog opened from inside the run is cancelled at once.
    void operator()(DialogSession& session);

    // Checks every step against the data source's registered names and
    // value types; returns the problems found (none: the script can run).
    std::vector<ScriptError> Validate(IDataSource* ds) const;

    PlayOutcome Outcome() const { return outcome_; }
    const std::string& ErrorMessage() const { return error_; }
    const std::vector<std::filesystem::path>& Written() const { return written_; }
    // How the "save" step finds the dialog's result image (null: the dialog
    // has none the host can reach; a save step is then refused).
    void SetResultImage(_RIMAGE* (*resultImage)(IDataSource*)) { resultImage_ = resultImage; }
    // The image the dialog runs on, for the steps that read it (not owned).
    void SetSourceImage(_RIMAGE* image) { source_ = image; }
    // Prints, under each announcement, the properties read again because of it.
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    // Called after each step that ran (index into the steps, seconds taken).
    void SetStepObserver(std::function<void(size_t, double)> observer) { observer_ = std::move(observer); }

private:
    // Runs one step on its data source; one function per kind of step.
    void Run(DialogSession& s, IDataSource* ds, const Step& step);
    void RunSet(DialogSession& s, IDataSource* ds, const Step& step);
    void RunCall(DialogSession& s, IDataSource* ds, const Step& step);
    void RunPrint(DialogSession& s, IDataSource* ds, const Step& step);
    void RunCheck(DialogSession& s, IDataSource* ds, const Step& step);
    void RunDraw(DialogSession& s, IDataSource* ds, const Step& step);
    void RunSave(DialogSession& s, IDataSource* ds, const Step& step);
    void RunCustom(DialogSession& s, IDataSource* ds, const Step& step);
    void RunOk(DialogSession& s, IDataSource* ds, const Step& step);
    void RunCancel(DialogSession& s, IDataSource* ds, const Step& step);
    void Flush(DialogSession& s);
    // Prints the message boxes shown since the last call, one a line.
    void PrintMessages();

    std::vector<Step> steps_;
    std::vector<IDataSource*> targets_; // the data source each step acts on
    std::ostream& out_;
    std::ostream& err_;
    std::filesystem::path baseDir_;
    PlayOutcome outcome_ = PlayOutcome::NotRun;
    std::string error_;
    std::vector<std::filesystem::path> written_;
    size_t shown_ = 0;
    size_t messages_ = 0; // the message boxes of the run already printed (or shown before it)
    int depth_ = 0;
    bool verbose_ = false;
    std::function<void(size_t, double)> observer_;
    _RIMAGE* (*resultImage_)(IDataSource*) = nullptr;
    _RIMAGE* source_ = nullptr;
};

// Writes the raster image that the data source holds as its result (found by
// resultImage) as a PNG of the image's own type and resolution. Throws
// std::runtime_error when there is none or it cannot be written.
void SaveResultImage(IDataSource* ds, _RIMAGE* (*resultImage)(IDataSource*),
                     const std::filesystem::path& path);

// Registered names of a data source (without the "get_" and "put_"
// entries), split into properties and commands, in registration order.
struct RegisteredNames {
    std::vector<std::wstring> properties;
    std::vector<std::wstring> commands;
};
RegisteredNames ReadRegisteredNames(IDataSource* ds);

// Draws the image-list item whose name the property holds (a text, or a list
// item whose "@icon" is the name) onto a new white
// picture of that size (0: the item's own size, else 400 x 300), as the
// dialog shows it. The image list is the named property, or the data source's
// only image-list property when none is named. Throws std::runtime_error.
std::unique_ptr<Framework::ImageDC> DrawImageItem(IDataSource* ds, const std::wstring& nameProperty,
                                                  const std::wstring& imageListProperty, int width,
                                                  int height);

// The data source's OK command ("onOK" in any case), or empty.
std::wstring FindOkCommand(IDataSource* ds);

// Lists every property (type, read-only or writable) and command (its
// arguments) of the data source.
void PrintRegisteredNames(IDataSource* ds, std::ostream& out);

} // namespace evkhost
