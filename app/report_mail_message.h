#pragma once
// The report mail's subject, body and attachments, as plain functions of the
// run's values.
#include <functional>
#include <string>
#include <vector>

namespace quillon {

std::wstring ReportMailBody(const std::wstring& serial, bool package_too_large);
std::wstring ReportMailSubject(const std::wstring& serial, const std::wstring& ticket);

// The package when it is usable; otherwise the work files that exist, in
// their fixed order, then manifest.json, Summary.txt and diag.log. The logs
// travel only inside the package.
std::vector<std::wstring> ReportAttachments(const std::wstring& app_folder, bool package_usable,
                                            const std::function<bool(const std::wstring&)>& exists);

}  // namespace quillon
