// The Recycle Bin through the shell. An item is moved there or left where it is: never deleted
// for good while the move is reported.
//
// IFileOperation recycles when it can and otherwise deletes for good (a volume without a bin, a
// network share, an item over the bin's size), answering its own "delete permanently?" question
// yes under FOF_NOCONFIRMATION. So each item goes with a progress sink: the shell offers the item
// to PreDeleteItem with TSF_DELETE_RECYCLE_IF_POSSIBLE only when it will recycle it, and the sink
// refuses it otherwise, before anything is changed; PostDeleteItem says whether an item in the
// bin came of it.
//
// Where IFileOperation cannot be created, SHFileOperationW with FOF_ALLOWUNDO stands in. It
// cannot be told to refuse: it is used only on a drive whose bin answers SHQueryRecycleBinW, and
// an item over that bin's size may still be deleted for good, as the shell decides (every
// Windows since Vista has IFileOperation, so this is for shells that lack it). Wine creates
// IFileOperation but performs none of its operations: there every move fails, "Not implemented",
// and nothing is touched.
#include "platform/trash.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <thread>

#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

std::string hresult_text(HRESULT hr) {
  // A Win32 error in HRESULT form, and most others, have the system's text.
  const int code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<int>(hr);
  return system_error(code).text();
}

constexpr const char* NO_BIN = "the Recycle Bin cannot take it here: it would be deleted for good";

// Refuses every item the shell would not recycle, and remembers what became of the one it was
// given.
class RecycleOnlySink final : public IFileOperationProgressSink {
 public:
  bool refused = false;   // the shell would have deleted it for good
  bool deleted = false;   // PostDeleteItem came
  HRESULT result = S_OK;  // its result
  bool in_bin = false;    // an item in the Recycle Bin came of it

  // IUnknown. The sink lives on the caller's stack, longer than the operation that holds it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refused = true;
    return COPYENGINE_E_RECYCLE_BIN_NOT_FOUND;  // fails this item, changes nothing
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT hr,
                                           IShellItem* newly_created) override {
    deleted = true;
    result = hr;
    in_bin = SUCCEEDED(hr) && newly_created != nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  std::atomic<ULONG> refs_{1};
};

template <class T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

// The path's drive root ("C:\"), where its bin is asked about; "" for a path on no drive letter
// (a share, a device path), which gets no bin here.
std::wstring drive_root(const std::wstring& path) {
  std::wstring p = path;
  if (p.rfind(L"\\\\?\\", 0) == 0) p.erase(0, 4);
  if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') return p.substr(0, 3);
  return {};
}

// With IFileOperation: none when it cannot be created, so the stand-in is tried.
std::optional<Result<std::string>> recycle_with_file_operation(const std::wstring& path) {
  Com<IFileOperation> op;
  if (FAILED(::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&op.p)))) {
    return std::nullopt;
  }
  Com<IShellItem> item;
  HRESULT hr = ::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item.p));
  if (FAILED(hr)) return Result<std::string>(Error{hresult_text(hr)});
  hr = op->SetOperationFlags(FOFX_RECYCLEONDELETE | FOF_ALLOWUNDO | FOF_NOCONFIRMATION |
                             FOF_NOERRORUI | FOF_SILENT | FOFX_EARLYFAILURE);
  if (FAILED(hr)) return Result<std::string>(Error{hresult_text(hr)});
  RecycleOnlySink sink;
  hr = op->DeleteItem(item.p, &sink);
  if (SUCCEEDED(hr)) hr = op->PerformOperations();
  BOOL aborted = FALSE;
  if (SUCCEEDED(hr) && SUCCEEDED(op->GetAnyOperationsAborted(&aborted)) && aborted) {
    hr = E_ABORT;
  }
  if (sink.refused) return Result<std::string>(Error{NO_BIN});
  if (FAILED(hr)) return Result<std::string>(Error{hresult_text(hr)});
  if (sink.deleted && FAILED(sink.result))
    return Result<std::string>(Error{hresult_text(sink.result)});
  if (!sink.deleted || !sink.in_bin) {
    // Gone, but no item in the bin was reported: never taken for a move.
    return Result<std::string>(Error{"the shell reported no item in the Recycle Bin"});
  }
  return Result<std::string>(std::string());
}

Result<std::string> recycle_with_sh_file_operation(const std::wstring& path) {
  const std::wstring root = drive_root(path);
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  if (root.empty() || FAILED(::SHQueryRecycleBinW(root.c_str(), &info))) return Error{NO_BIN};
  // Two terminating NULs end the list of one.
  std::wstring from = path;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const int rc = ::SHFileOperationW(&op);
  if (rc != 0) return Error{system_error(rc).text()};
  if (op.fAnyOperationsAborted) return Error{system_error(ERROR_CANCELLED).text()};
  return std::string();
}

// The move, on a thread in a single-threaded apartment, as IFileOperation wants.
Result<std::string> recycle_in_apartment(const std::wstring& path) {
  auto via = recycle_with_file_operation(path);
  if (via) return std::move(*via);
  return recycle_with_sh_file_operation(path);
}

}  // namespace

Result<std::string> move_path_to_trash(const std::string& path) {
  // The shell wants a full path with backslashes, never the long-path prefix's other forms.
  std::wstring wpath = win32_path(path);
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (SUCCEEDED(init)) {
    auto r = recycle_in_apartment(wpath);
    ::CoUninitialize();
    return r;
  }
  if (init != RPC_E_CHANGED_MODE) return Error{hresult_text(init)};
  // This thread is in the multithreaded apartment already: the move goes on a thread of its own.
  std::optional<Result<std::string>> out;
  std::thread([&] {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr)) {
      out.emplace(Error{hresult_text(hr)});
      return;
    }
    out.emplace(recycle_in_apartment(wpath));
    ::CoUninitialize();
  }).join();
  return std::move(*out);
}

}  // namespace tolvaris
