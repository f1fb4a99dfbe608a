// Running a dialog's XML layout modally on a data source's own context.
#pragma once

class IDataSource;

namespace evk {

// Asks the user-interface manager of the data source's context to run the
// dialog of that GUID on the context; returns when the dialog has closed.
// Returns whether the run ended with a result (an accepting close); data
// sources that keep a result of their own may ignore it. Nothing happens, and
// the answer is false, when the data source has no context or the context no
// user-interface manager.
bool RunModalDialog(IDataSource* ds, const wchar_t* dialogGuid);

} // namespace evk
