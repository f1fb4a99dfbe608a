// The host's dialog manager: the library's manager with the paint and paper
// colours of the host (the options --paint and --paper; black and white when
// not given).
#pragma once

#include <ostream>

#include "evk_manager.h"
#include "platform/color/colorspec.h"

namespace evkhost {

struct Options;

// The paint and paper colours of --paint and --paper (black and white when
// not given); false (with a message on err) when one is not a colour.
bool ReadColourOptions(const Options& options, CLR_COLORSPEC& paint, CLR_COLORSPEC& paper, std::ostream& err);

class HostDlgManager : public CEVKDlgManager {
public:
    explicit HostDlgManager(IDataContext* context);

    void SetPaintColor(const CLR_COLORSPEC& c) { paint_ = c; }
    void SetPaperColor(const CLR_COLORSPEC& c) { paper_ = c; }
    const CLR_COLORSPEC& PaintColor() const { return paint_; }
    const CLR_COLORSPEC& PaperColor() const { return paper_; }

protected:
    void GetPaintColor(CLR_COLORSPEC* out) override;
    void GetPaperColor(CLR_COLORSPEC* out) override;

private:
    CLR_COLORSPEC paint_;
    CLR_COLORSPEC paper_;
};

} // namespace evkhost
