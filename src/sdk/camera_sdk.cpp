// The camera layer: errors, addresses, images and their conversion, the bus manager and
// the camera handle over the current backend.
#include "sdk/camera_sdk.h"

#include <cstdio>
#include <cstring>

#include "platform/paths.h"
#include "sdk/sim_camera.h"

namespace camsdk {

// ---- Error ----

Error::Error(ErrorType type, std::string description) : type_(type), description_(std::move(description)) {}

// A description given at construction wins over the text for the type. The pointer may point into
// this object, so use it only while the Error lives.
const char* Error::GetDescription() const {
  if (!description_.empty()) return description_.c_str();
  switch (type_) {
    case ErrorType::kOk: return "Ok";
    case ErrorType::kFailed: return "Failed";
    case ErrorType::kNotConnected: return "Camera not connected";
    case ErrorType::kNotFound: return "Camera not found";
    case ErrorType::kInvalidParameter: return "Invalid parameter";
    case ErrorType::kNotSupported: return "Not supported";
    case ErrorType::kTimeout: return "Timed out waiting for a frame";
    case ErrorType::kCaptureNotStarted: return "Capture not started";
    case ErrorType::kImageConsistency: return "Image consistency error";
    case ErrorType::kRetrieveFailed: return "Frame retrieval failed";
    case ErrorType::kRegisterFailed: return "Register access failed";
    case ErrorType::kBusFailed: return "Bus enumeration failed";
  }
  return "Unknown error";
}

unsigned BytesPerPixel(PixelFormat format) {
  switch (format) {
    case PixelFormat::kMono8: return 1;
    case PixelFormat::kRgb8: return 3;
    case PixelFormat::kNone: return 0;
  }
  return 0;
}

// ---- Addresses ----

std::string IPAddress::ToString() const {
  char text[20];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
  return text;
}

// Accepts exactly four decimal parts and writes octets last, so a refused text leaves the address
// as it was. Leading zeros are still read as decimal: 010 is 10.
bool IPAddress::Parse(const std::string& text) {
  uint8_t parsed[4];
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    unsigned value = 0;
    size_t digits = 0;
    // Stopping at four digits keeps value from overflowing on a long run, yet reads one more than
    // allowed so that 1234 is refused below.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    parsed[k] = static_cast<uint8_t>(value);
  }
  if (at != text.size()) return false;
  std::memcpy(octets, parsed, 4);
  return true;
}

bool IPAddress::operator==(const IPAddress& other) const { return std::memcmp(octets, other.octets, 4) == 0; }

bool Guid::operator==(const Guid& other) const { return std::memcmp(value, other.value, sizeof(value)) == 0; }

// ---- Image ----

Image::Image(const Image& other) { *this = other; }

// Copies the whole allocated buffer rather than rows times stride, so bytes reserved beyond the
// pixels come along. A target that is already larger keeps its own buffer and its old tail.
Image& Image::operator=(const Image& other) {
  if (this == &other) return *this;
  rows_ = other.rows_;
  cols_ = other.cols_;
  stride_ = other.stride_;
  format_ = other.format_;
  frame_counter_ = other.frame_counter_;
  time_stamp_ms_ = other.time_stamp_ms_;
  EnsureCapacity(other.capacity_);
  if (other.capacity_ > 0) std::memcpy(buffer_.get(), other.buffer_.get(), other.capacity_);
  return *this;
}

// Grows without keeping the old contents, unlike ReserveBytes, and does not shrink. New bytes
// start at zero.
void Image::EnsureCapacity(size_t bytes) {
  if (bytes <= capacity_) return;
  buffer_.reset(new unsigned char[bytes]());
  capacity_ = bytes;
}

Error Image::SetDimensions(unsigned rows, unsigned cols, unsigned stride, PixelFormat format) {
  const unsigned bpp = BytesPerPixel(format);
  if (bpp == 0) return Error(ErrorType::kInvalidParameter, "Unknown pixel format");
  const uint64_t row_bytes = static_cast<uint64_t>(cols) * bpp;
  if (stride == 0) stride = static_cast<unsigned>(row_bytes);
  // Also catches a packed stride the cast above cut short: 2,000,000,000 RGB columns need
  // 6,000,000,000 bytes, the cast leaves 1,705,032,704, and the size is refused.
  if (stride < row_bytes) return Error(ErrorType::kInvalidParameter, "Stride shorter than a row");
  const uint64_t total = static_cast<uint64_t>(stride) * rows;
  // Checked before the buffer or the fields change, so a refused size leaves the image intact.
  if (total > kMaxImageBytes) return Error(ErrorType::kInvalidParameter, "Image too large");
  EnsureCapacity(static_cast<size_t>(total));
  rows_ = rows;
  cols_ = cols;
  stride_ = stride;
  format_ = format;
  return Error();
}

void Image::ReserveBytes(size_t bytes) {
  if (bytes <= capacity_) return;
  std::unique_ptr<unsigned char[]> grown(new unsigned char[bytes]());
  if (capacity_ > 0) std::memcpy(grown.get(), buffer_.get(), capacity_);
  buffer_ = std::move(grown);
  capacity_ = bytes;
}

Error Image::Convert(PixelFormat format, Image* dest) const {
  if (dest == nullptr) return Error(ErrorType::kInvalidParameter, "No destination image");
  if (format != PixelFormat::kMono8) return Error(ErrorType::kNotSupported, "Conversion target not supported");
  if (format_ == PixelFormat::kNone || buffer_ == nullptr) return Error(ErrorType::kInvalidParameter, "Empty image");
  // Going on with dest equal to this would change the stride and format of the source before its
  // pixels were read.
  if (dest == this) return format_ == PixelFormat::kMono8 ? Error() : Error(ErrorType::kInvalidParameter, "In place");
  Error err = dest->SetDimensions(rows_, cols_, 0, PixelFormat::kMono8);
  if (err != ErrorType::kOk) return err;
  dest->frame_counter_ = frame_counter_;
  dest->time_stamp_ms_ = time_stamp_ms_;
  unsigned char* out = dest->GetData();
  const unsigned char* in = buffer_.get();
  if (format_ == PixelFormat::kMono8) {
    // Packed rows go in one copy; otherwise the copy runs row by row, which leaves the source's
    // padding behind.
    if (stride_ == cols_) {
      std::memcpy(out, in, static_cast<size_t>(cols_) * rows_);
    } else {
      for (unsigned r = 0; r < rows_; ++r) std::memcpy(out + static_cast<size_t>(r) * cols_, in + static_cast<size_t>(r) * stride_, cols_);
    }
    return Error();
  }
  // Colour: integer luma with weights summing to 256.
  for (unsigned r = 0; r < rows_; ++r) {
    const unsigned char* src = in + static_cast<size_t>(r) * stride_;
    unsigned char* dst = out + static_cast<size_t>(r) * cols_;
    for (unsigned c = 0; c < cols_; ++c, src += 3) {
      // 77 + 150 + 29 = 256, so the shift by 8 divides by the total weight, and 128 rounds to
      // nearest. Full white gives (65280 + 128) >> 8 = 255 and stays within a byte; pure red gives
      // 77.
      dst[c] = static_cast<unsigned char>((77u * src[0] + 150u * src[1] + 29u * src[2] + 128u) >> 8);
    }
  }
  return Error();
}

// ---- Backend registry ----

namespace {

// Held while either backend or the root is read or changed. The pointers handed out are shared
// copies, so a backend in use outlives its replacement.
std::mutex g_backend_mutex;
std::shared_ptr<Backend> g_installed;
std::shared_ptr<Backend> g_default;
std::string g_default_root;

}  // namespace

// A null backend removes the installed one, and CurrentBackend falls back to the default.
void SetBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard<std::mutex> lock(g_backend_mutex);
  g_installed = std::move(backend);
}

std::shared_ptr<Backend> CurrentBackend() {
  std::lock_guard<std::mutex> lock(g_backend_mutex);
  if (g_installed) return g_installed;
  const std::string root = platform::StationRoot();
  // The default is loaded on first need and again when the station root differs from the one it
  // was loaded for. Loading under the lock keeps two callers from both loading it.
  if (!g_default || root != g_default_root) {
    g_default = LoadSimBackend(SimConfigPath());
    g_default_root = root;
  }
  return g_default;
}

// ---- BusManager ----

BusManager::BusManager() : backend_(CurrentBackend()) {}

// Asks the backend that was current when this manager was made; a later SetBackend does not
// redirect it, whereas Camera::Connect looks the backend up afresh.
Error BusManager::GetNumOfCameras(unsigned* count) {
  if (count == nullptr) return Error(ErrorType::kInvalidParameter);
  return backend_->CameraCount(count);
}

Error BusManager::GetCameraFromIPAddress(const IPAddress& address, Guid* guid) {
  if (guid == nullptr) return Error(ErrorType::kInvalidParameter);
  return backend_->FindByAddress(address, guid);
}

Error BusManager::GetCameraFromIndex(unsigned index, Guid* guid) {
  if (guid == nullptr) return Error(ErrorType::kInvalidParameter);
  return backend_->FindByIndex(index, guid);
}

// *count is the capacity of infos on entry and the number filled on return. If the camera count
// cannot be read, it stays unchanged.
Error BusManager::DiscoverGigECameras(CameraInfo* infos, unsigned* count) {
  if (infos == nullptr || count == nullptr) return Error(ErrorType::kInvalidParameter);
  unsigned on_bus = 0;
  Error err = backend_->CameraCount(&on_bus);
  if (err != ErrorType::kOk) return err;
  const unsigned wanted = on_bus < *count ? on_bus : *count;
  unsigned filled = 0;
  for (unsigned i = 0; i < wanted; ++i) {
    Guid guid;
    // A camera that fails is skipped without advancing filled, so the results have no gaps. With
    // three on the bus and room for two, indexes 0 and 1 are tried; if 0 fails, one entry comes
    // back and index 2 is not tried.
    if (backend_->FindByIndex(i, &guid) != ErrorType::kOk) continue;
    auto device = backend_->Device(guid);
    if (device && device->GetCameraInfo(&infos[filled]) == ErrorType::kOk) ++filled;
  }
  *count = filled;
  return Error();
}

Error BusManager::GetInterfaceTypeFromGuid(const Guid& guid, InterfaceType* type) {
  if (type == nullptr) return Error(ErrorType::kInvalidParameter);
  auto device = backend_->Device(guid);
  if (!device) return Error(ErrorType::kNotFound, "No camera with that identifier");
  CameraInfo info;
  Error err = device->GetCameraInfo(&info);
  if (err != ErrorType::kOk) return err;
  *type = info.interfaceType;
  return Error();
}

Error GetLibraryVersion(LibraryVersion* version) {
  if (version == nullptr) return Error(ErrorType::kInvalidParameter);
  *version = LibraryVersion{1, 0, 0, 1};
  return Error();
}

// ---- Camera ----

Camera::~Camera() { Disconnect(); }

// Copies the pointer under the lock and lets the device call run outside it. A long frame wait
// thus does not block Disconnect on the mutex, and the device object survives until that call
// returns.
std::shared_ptr<CameraDevice> Camera::DeviceOrNull() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_;
}

// With no guid, or a default-constructed one, the first camera of the bus is used.
Error Camera::Connect(const Guid* guid) {
  auto backend = CurrentBackend();
  Guid target;
  if (guid == nullptr || *guid == Guid()) {
    Error err = backend->FindByIndex(0, &target);
    if (err != ErrorType::kOk) return err;
  } else {
    target = *guid;
  }
  auto device = backend->Device(target);
  if (!device) return Error(ErrorType::kNotFound, "No camera with that identifier");
  // The new device must connect before it replaces the held one; a failure up to here leaves the
  // camera as it was.
  Error err = device->Connect();
  if (err != ErrorType::kOk) return err;
  std::shared_ptr<CameraDevice> old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(device_);
    device_ = std::move(device);
  }
  if (old) old->Disconnect();
  return Error();
}

// Taking the pointer out under the lock means that of two concurrent calls one gets the device and
// the other reports kNotConnected.
Error Camera::Disconnect() {
  std::shared_ptr<CameraDevice> device;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    device = std::move(device_);
  }
  if (!device) return Error(ErrorType::kNotConnected);
  device->Disconnect();
  return Error();
}

bool Camera::IsConnected() {
  auto device = DeviceOrNull();
  return device && device->IsConnected();
}

// Expands to a declaration and an if, so it cannot be the body of an unbraced if. The methods
// below test their pointer argument first, so a null gives kInvalidParameter even with no camera
// connected.
#define CAMSDK_DEVICE_OR_RETURN(device)                               \
  auto device = DeviceOrNull();                                      \
  if (!device) return Error(ErrorType::kNotConnected)

Error Camera::GetCameraInfo(CameraInfo* info) {
  if (info == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->GetCameraInfo(info);
}

Error Camera::StartCapture() {
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->StartCapture();
}

Error Camera::StopCapture() {
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->StopCapture();
}

Error Camera::RetrieveBuffer(Image* image) {
  if (image == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  // The timeout is read as the call starts, so SetGrabTimeout affects the next retrieval and not
  // one already waiting.
  return device->Retrieve(image, grab_timeout_ms_.load());
}

// Negative values become kInfiniteTimeout, while 0 is passed on as 0. The atomic store needs no
// mutex_.
void Camera::SetGrabTimeout(int timeout_ms) { grab_timeout_ms_.store(timeout_ms < 0 ? kInfiniteTimeout : timeout_ms); }

Error Camera::GetProperty(Property* property) {
  if (property == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->GetProperty(property);
}

Error Camera::SetProperty(const Property* property) {
  if (property == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->SetProperty(*property);
}

Error Camera::GetStrobe(StrobeControl* strobe) {
  if (strobe == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->GetStrobe(strobe);
}

Error Camera::SetStrobe(const StrobeControl* strobe) {
  if (strobe == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->SetStrobe(*strobe);
}

Error Camera::GetTriggerMode(TriggerMode* mode) {
  if (mode == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->GetTriggerMode(mode);
}

Error Camera::SetTriggerMode(const TriggerMode* mode) {
  if (mode == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->SetTriggerMode(*mode);
}

Error Camera::FireSoftwareTrigger() {
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->FireSoftwareTrigger();
}

Error Camera::ReadRegister(uint32_t address, uint32_t* value) {
  if (value == nullptr) return Error(ErrorType::kInvalidParameter);
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->ReadRegister(address, value);
}

Error Camera::WriteRegister(uint32_t address, uint32_t value) {
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->WriteRegister(address, value);
}

// Like the other forwarding calls, this returns the device's own error; the channel number is not
// checked here.
Error Camera::SaveToMemoryChannel(uint32_t channel) {
  CAMSDK_DEVICE_OR_RETURN(device);
  return device->SaveToMemoryChannel(channel);
}

#undef CAMSDK_DEVICE_OR_RETURN

}  // namespace camsdk
