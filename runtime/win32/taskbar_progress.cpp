#include "runtime/win32/taskbar_progress.h"

#include <shobjidl.h>

namespace rt::win32 {

TaskbarProgress::~TaskbarProgress() {
  if (list_ != nullptr) list_->Release();
}

void TaskbarProgress::show(HWND window, int percent) {
  if (!tried_) {
    tried_ = true;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list_))) ||
        FAILED(list_->HrInit())) {
      if (list_ != nullptr) list_->Release();
      list_ = nullptr;
    }
  }
  if (list_ == nullptr || window == nullptr) return;
  HWND button = GetAncestor(window, GA_ROOTOWNER);
  if (percent < 0) {
    list_->SetProgressState(button, TBPF_NOPROGRESS);
    return;
  }
  list_->SetProgressState(button, TBPF_NORMAL);
  list_->SetProgressValue(button, static_cast<ULONGLONG>(percent > 100 ? 100 : percent), 100);
}

}  // namespace rt::win32
