// Running a dialog's XML layout modally on a data source's own context.
#pragma once

class IDataSource;

namespace evk {

// Asks the user-interface manager of the data source's context to run the
// dialog of that GUID on the context; returns when the dialog has closed.
// The run's own answer is not used: each data source keeps its own result.
// Nothing happens when the data source has no context or the context no
// user-interface manager.
void RunModalDialog(IDataSource* ds, const wchar_t* dialogGuid);

} // namespace evk
