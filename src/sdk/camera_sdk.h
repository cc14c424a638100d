// The camera layer in place of the GigE camera maker's SDK: a bus manager that finds
// cameras by address, a camera handle (connection, capture, properties, strobe, trigger,
// registers) and an image with its conversion to 8-bit grey.
//
// The cameras behind it come from a backend. No real camera SDK is on this machine: the
// default backend is the simulated cameras of sim_camera.h, configured by the station
// root's sim/cameras.ini; a test installs its own with SetBackend.
//
// Every operation returns an Error; Error() is success. Camera operations may be called
// from several threads at once (the grab thread blocks in RetrieveBuffer while another
// thread sets a property or fires a trigger).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace camsdk {

enum class ErrorType {
  kOk = 0,
  kFailed,              // the operation failed for a reason the description gives
  kNotConnected,        // the handle is not connected or the camera left the network
  kNotFound,            // no camera with that address, index or identifier
  kInvalidParameter,
  kNotSupported,        // the camera or the conversion does not offer this
  kTimeout,             // no frame within the grab time-out
  kCaptureNotStarted,   // RetrieveBuffer without capture, or capture stopped meanwhile
  kImageConsistency,    // a frame arrived damaged (lost packets)
  kRetrieveFailed,      // the frame could not be taken from the camera
  kRegisterFailed,      // a register read or write was refused
  kBusFailed,           // the bus could not be enumerated
};

class Error {
 public:
  Error() = default;
  Error(ErrorType type, std::string description = {});
  ErrorType GetType() const { return type_; }
  // The description of a failure, or "Ok".
  const char* GetDescription() const;
  bool operator==(ErrorType type) const { return type_ == type; }
  bool operator!=(ErrorType type) const { return type_ != type; }

 private:
  ErrorType type_ = ErrorType::kOk;
  std::string description_;
};

// Pixel formats of a frame. The 8-bit grey value is the one the station's driver names.
enum class PixelFormat : uint32_t {
  kNone = 0,
  kMono8 = 0x80000000u,
  kRgb8 = 0x00000010u,  // three bytes a pixel, red first
};
unsigned BytesPerPixel(PixelFormat format);  // 0 for kNone

// The largest frame an Image holds, in bytes.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

// Camera properties, by the numbers the station's driver uses.
enum class PropertyType : uint32_t {
  kWhiteBalance = 3,
  kGamma = 6,
  kIris = 7,
  kShutter = 12,
  kGain = 13,
};

enum class InterfaceType : uint32_t { kUnknown = 0, kGigE = 3 };

struct Property {
  explicit Property(PropertyType t = PropertyType::kShutter) : type(t) {}
  PropertyType type;
  bool present = false;
  bool absControl = false;
  bool onePush = false;
  bool onOff = false;
  bool autoManualMode = false;  // true: the camera controls the value itself
  unsigned valueA = 0;
  unsigned valueB = 0;
  float absValue = 0.0f;
};

struct StrobeControl {
  unsigned source = 0;
  bool onOff = false;
  unsigned polarity = 0;
  float delay = 0.0f;     // ms
  float duration = 0.0f;  // ms
};

struct TriggerMode {
  bool onOff = false;     // true: a frame per trigger; false: free run
  unsigned polarity = 0;
  unsigned source = 0;    // input line of the hardware trigger
  unsigned mode = 0;
  unsigned parameter = 0;
};

struct IPAddress {
  uint8_t octets[4] = {};
  // "a.b.c.d" without leading zeros.
  std::string ToString() const;
  // Four decimal numbers 0 to 255 separated by dots (leading zeros allowed); false
  // (and the address unchanged) for any other text.
  bool Parse(const std::string& text);
  bool operator==(const IPAddress& other) const;
};

struct MACAddress {
  uint8_t octets[6] = {};
};

// The bus identifier of a camera.
struct Guid {
  uint32_t value[4] = {};
  bool operator==(const Guid& other) const;
};

struct CameraInfo {
  unsigned serialNumber = 0;
  InterfaceType interfaceType = InterfaceType::kUnknown;
  std::string modelName;
  std::string vendorName;
  std::string sensorInfo;
  std::string sensorResolution;
  std::string firmwareVersion;
  std::string firmwareBuildTime;
  unsigned gigEMajorVersion = 0;
  unsigned gigEMinorVersion = 0;
  std::string userDefinedName;
  std::string xmlURL1;
  std::string xmlURL2;
  MACAddress macAddress;
  IPAddress ipAddress;
  IPAddress subnetMask;
  IPAddress defaultGateway;
};

// The version of this camera layer.
struct LibraryVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned type = 0;
  unsigned build = 0;
};
Error GetLibraryVersion(LibraryVersion* version);

// A GigE camera's stream channel: where and how it sends its frames.
struct GigEStreamChannel {
  unsigned networkInterfaceIndex = 0;
  unsigned hostPort = 0;
  bool doNotFragment = false;
  unsigned packetSize = 0;
  unsigned interPacketDelay = 0;
  IPAddress destinationIpAddress;
  unsigned sourcePort = 0;
};

// A frame: rows x cols pixels of a format, rows top first, `stride` bytes a row.
class Image {
 public:
  Image() = default;
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;

  unsigned GetRows() const { return rows_; }
  unsigned GetCols() const { return cols_; }
  unsigned GetStride() const { return stride_; }
  PixelFormat GetPixelFormat() const { return format_; }
  unsigned char* GetData() { return buffer_.get(); }
  const unsigned char* GetData() const { return buffer_.get(); }
  // Bytes of the frame: stride x rows.
  size_t GetDataSize() const { return static_cast<size_t>(stride_) * rows_; }
  // Bytes the pixel buffer holds: at least GetDataSize(), more after ReserveBytes.
  size_t GetBufferSize() const { return capacity_; }
  // The camera's number of the frame (counts from 1 per camera).
  uint64_t GetFrameCounter() const { return frame_counter_; }
  void SetFrameCounter(uint64_t counter) { frame_counter_ = counter; }
  // When the frame was exposed, in milliseconds of the station clock (platform::Clock::NowMs);
  // 0 when the camera did not say. A triggered frame carries the time of its trigger pulse.
  uint64_t GetTimeStamp() const { return time_stamp_ms_; }
  void SetTimeStamp(uint64_t ms) { time_stamp_ms_ = ms; }

  // Sets the shape; the buffer is kept when it is large enough, else replaced by a
  // zeroed one. Stride 0 means cols x bytes per pixel.
  Error SetDimensions(unsigned rows, unsigned cols, unsigned stride, PixelFormat format);
  // Makes the buffer hold at least `bytes` bytes (zeros past the frame), so that a reader
  // that takes a fixed size from GetData() stays inside it whatever the frame's shape.
  void ReserveBytes(size_t bytes);
  // Converts into `dest` (which keeps its buffer when large enough). Only kMono8 is a
  // target: grey is copied, colour becomes its luma (0.299 R + 0.587 G + 0.114 B).
  Error Convert(PixelFormat format, Image* dest) const;

 private:
  void EnsureCapacity(size_t bytes);

  unsigned rows_ = 0;
  unsigned cols_ = 0;
  unsigned stride_ = 0;
  PixelFormat format_ = PixelFormat::kNone;
  uint64_t frame_counter_ = 0;
  uint64_t time_stamp_ms_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t capacity_ = 0;
};

// What a backend's camera does. The Camera handle checks the connection and forwards.
class CameraDevice {
 public:
  virtual ~CameraDevice() = default;
  virtual Error Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() = 0;
  virtual Error GetCameraInfo(CameraInfo* info) = 0;
  virtual Error StartCapture() = 0;
  virtual Error StopCapture() = 0;
  // Waits for the next frame; timeout_ms < 0 waits for ever.
  virtual Error Retrieve(Image* image, int timeout_ms) = 0;
  virtual Error GetProperty(Property* property) = 0;
  virtual Error SetProperty(const Property& property) = 0;
  virtual Error GetStrobe(StrobeControl* strobe) = 0;
  virtual Error SetStrobe(const StrobeControl& strobe) = 0;
  virtual Error GetTriggerMode(TriggerMode* mode) = 0;
  virtual Error SetTriggerMode(const TriggerMode& mode) = 0;
  virtual Error FireSoftwareTrigger() = 0;
  virtual Error ReadRegister(uint32_t address, uint32_t* value) = 0;
  virtual Error WriteRegister(uint32_t address, uint32_t value) = 0;
  virtual Error SaveToMemoryChannel(uint32_t channel) = 0;
};

// The cameras a bus manager sees.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Error CameraCount(unsigned* count) = 0;
  virtual Error FindByAddress(const IPAddress& address, Guid* guid) = 0;
  virtual Error FindByIndex(unsigned index, Guid* guid) = 0;
  // The camera of an identifier, or null.
  virtual std::shared_ptr<CameraDevice> Device(const Guid& guid) = 0;
};

// Installs the backend of every bus manager and camera made from now on (null: back to
// the default, the simulated cameras of <station root>/sim/cameras.ini).
void SetBackend(std::shared_ptr<Backend> backend);
// The installed backend, else the default one (read again when the station root changed).
std::shared_ptr<Backend> CurrentBackend();

class BusManager {
 public:
  BusManager();
  Error GetNumOfCameras(unsigned* count);
  Error GetCameraFromIPAddress(const IPAddress& address, Guid* guid);
  Error GetCameraFromIndex(unsigned index, Guid* guid);
  // The information of up to *count cameras on the bus, in bus order; *count becomes the
  // number filled in.
  Error DiscoverGigECameras(CameraInfo* infos, unsigned* count);
  Error GetInterfaceTypeFromGuid(const Guid& guid, InterfaceType* type);

 private:
  std::shared_ptr<Backend> backend_;
};

inline constexpr int kInfiniteTimeout = -1;

class Camera {
 public:
  Camera() = default;
  ~Camera();  // disconnects
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Connects to the camera of the identifier; a null or empty identifier takes the first
  // camera of the bus.
  Error Connect(const Guid* guid);
  Error Disconnect();
  bool IsConnected();
  Error GetCameraInfo(CameraInfo* info);
  Error StartCapture();
  Error StopCapture();  // a RetrieveBuffer waiting on another thread returns at once
  // Waits for the next frame (for ever unless a grab time-out is set) and fills `image`
  // with it in the camera's own pixel format.
  Error RetrieveBuffer(Image* image);
  // The longest RetrieveBuffer waits, in ms; kInfiniteTimeout (the default) for ever.
  void SetGrabTimeout(int timeout_ms);
  Error GetProperty(Property* property);
  Error SetProperty(const Property* property);
  Error GetStrobe(StrobeControl* strobe);
  Error SetStrobe(const StrobeControl* strobe);
  Error GetTriggerMode(TriggerMode* mode);
  Error SetTriggerMode(const TriggerMode* mode);
  Error FireSoftwareTrigger();
  Error ReadRegister(uint32_t address, uint32_t* value);
  Error WriteRegister(uint32_t address, uint32_t value);
  Error SaveToMemoryChannel(uint32_t channel);

 private:
  std::shared_ptr<CameraDevice> DeviceOrNull();

  std::mutex mutex_;
  std::shared_ptr<CameraDevice> device_;
  std::atomic<int> grab_timeout_ms_{kInfiniteTimeout};
};

}  // namespace camsdk
