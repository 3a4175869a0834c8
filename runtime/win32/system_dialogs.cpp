#include "runtime/win32/system_dialogs.h"

#include <shobjidl.h>

#include "runtime/win32/wide_text.h"

namespace rt::win32 {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* operator->() const { return p_; }
  Interface** out() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Interface* p_ = nullptr;
};

std::optional<std::string> run_open_dialog(HWND owner, std::string_view title,
                                           FILEOPENDIALOGOPTIONS wanted) {
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.out()))))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The installer's current directory stays what it was at start.
  dialog->SetOptions(options | wanted | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
  dialog->SetTitle(wide(title).c_str());
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, or failed

  ComRef<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
    return std::nullopt;
  std::string chosen = narrow(path);
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace

void show_message_box(HWND owner, std::string_view title, std::string_view text) {
  const std::wstring caption = wide(title);  // L"", never null: null would read "Error"
  MessageBoxW(owner, wide(text).c_str(), caption.c_str(), MB_OK | (owner ? 0 : MB_TASKMODAL));
}

bool ask_yes_no_box(HWND owner, std::string_view title, std::string_view text) {
  const std::wstring caption = wide(title);
  return MessageBoxW(owner, wide(text).c_str(), caption.c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | (owner ? 0 : MB_TASKMODAL)) ==
         IDYES;
}

std::optional<std::string> choose_folder_path(HWND owner, std::string_view title) {
  return run_open_dialog(owner, title, FOS_PICKFOLDERS | FOS_PATHMUSTEXIST);
}

std::optional<std::string> choose_file_path(HWND owner, std::string_view title) {
  return run_open_dialog(owner, title, FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
}

}  // namespace rt::win32
