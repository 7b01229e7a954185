// The desktop's input settings published through XSETTINGS (the settings
// daemon of GNOME, Xfce, ...): the double-click time and distance.

#include <X11/Xatom.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/x11_internal.h"

namespace vidmora::platform::x11 {

namespace {

// Reads the XSETTINGS blob: a header, then records of type, name and value.
class SettingsReader {
 public:
  // Keeps only a pointer into the caller's buffer, so the property data must outlive the reader.
  SettingsReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  // Scans from the start on every call and answers the first integer record named `wanted`. It
  // answers nullopt when the name is absent, when the blob is truncated, or when an unknown record
  // type is met.
  std::optional<int> Integer(std::string_view wanted) {
    pos_ = 0;
    if (size_ < 12) return std::nullopt;
    // The first byte gives the byte order: 1 means most significant byte first. The record count
    // sits at bytes 8 to 11.
    big_endian_ = data_[0] == 1;
    pos_ = 8;
    std::uint32_t count = Card32();
    // Stops as soon as a read runs past the end, since ok_ never becomes true again.
    for (std::uint32_t i = 0; i < count && ok_; ++i) {
      std::uint8_t type = Card8();
      Skip(1);
      std::uint16_t name_length = Card16();
      std::string_view name = Bytes(name_length);
      // Names are padded to a multiple of four bytes: a 19-byte name is followed by one pad byte.
      Skip(Pad(name_length));
      Skip(4);  // last change serial
      switch (type) {
        case 0: {  // integer
          auto value = static_cast<std::int32_t>(Card32());
          // ok_ is checked because a truncated read yields 0, which must not pass as the setting's
          // value.
          if (ok_ && name == wanted) return value;
          break;
        }
        case 1: {  // string
          std::uint32_t length = Card32();
          Skip(length);
          Skip(Pad(length));
          break;
        }
        case 2:  // colour: four 16-bit values
          Skip(8);
          break;
        // The length of an unknown record is not known, so no later record can be found.
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  // Gives the bytes up to the next multiple of four: 5 gives 3, and 8 gives 0.
  static std::size_t Pad(std::size_t n) { return (4 - n % 4) % 4; }
  bool Need(std::size_t n) {
    // A failure sticks: after it, every read answers 0 and Skip no longer moves.
    if (pos_ + n > size_) ok_ = false;
    return ok_;
  }
  void Skip(std::size_t n) {
    if (Need(n)) pos_ += n;
  }
  std::uint8_t Card8() { return Need(1) ? data_[pos_++] : 0; }
  std::uint16_t Card16() {
    if (!Need(2)) return 0;
    const unsigned char* p = data_ + pos_;
    pos_ += 2;
    return big_endian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                       : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
  }
  std::uint32_t Card32() {
    if (!Need(4)) return 0;
    const unsigned char* p = data_ + pos_;
    pos_ += 4;
    return big_endian_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                       : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
  }
  std::string_view Bytes(std::size_t n) {
    if (!Need(n)) return {};
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool big_endian_ = false;
  bool ok_ = true;
};

}  // namespace

void ReadDesktopDoubleClickSettings(DisplayConnection::Impl& c) {
  // Each screen has its own selection, so screen 0 uses "_XSETTINGS_S0".
  const std::string selection = "_XSETTINGS_S" + std::to_string(c.screen);
  ::Window owner = XGetSelectionOwner(c.display, XInternAtom(c.display, selection.c_str(), False));
  if (owner == None) return;
  Atom property = XInternAtom(c.display, "_XSETTINGS_SETTINGS", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Asks for up to 1<<20 32-bit units, and only a property whose type is the _XSETTINGS_SETTINGS
  // atom itself.
  if (XGetWindowProperty(c.display, owner, property, 0, 1 << 20, False, property, &type, &format,
                         &count, &after, &data) != Success || !data) {
    return;
  }
  // With format 8, count is a byte count, which is what the reader takes.
  if (format == 8) {
    SettingsReader reader(data, count);
    // A time of zero or below is ignored, so the 500 ms default stays; a distance of 0 is
    // accepted.
    if (auto time = reader.Integer("Net/DoubleClickTime"); time && *time > 0) {
      c.double_click_ms = static_cast<unsigned>(*time);
    }
    if (auto distance = reader.Integer("Net/DoubleClickDistance"); distance && *distance >= 0) {
      c.double_click_distance = *distance;
    }
  }
  // Frees the property data whether or not any setting was read from it.
  XFree(data);
}

}  // namespace vidmora::platform::x11
