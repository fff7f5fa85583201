// Build tool: writes the icon DECIMON of the resource script as a Windows
// icon file, so the picture can be looked at and used outside the program.
//   write_icon OUTPUT.ico
#include "winapi.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The standard 16-colour palette as red, green, blue.
const BYTE STANDARD_PALETTE[16][3] = {
    // clang-format off
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    // clang-format on
};
const BYTE MONOCHROME_PALETTE[2][3] = {{0, 0, 0}, {255, 255, 255}};

// Width and height alike: each image must have this many rows of this many characters, and the
// value must fit the single bytes of a directory entry.
constexpr int SIZE = 32;

void Put16(std::vector<BYTE> &out, unsigned value) {
  out.push_back(static_cast<BYTE>(value & 0xFF));
  out.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

void Put32(std::vector<BYTE> &out, unsigned long value) {
  Put16(out, static_cast<unsigned>(value & 0xFFFF));
  Put16(out, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// One image as the icon file holds it: a bitmap header of twice the height
// (colour bits, then the transparency mask), the palette, the colour rows
// bottom up and the mask rows bottom up, every row padded to four bytes.
bool EncodeImage(const IconImage &image, std::vector<BYTE> &out) {
  int bits = image.bitsPerPixel;
  if (bits != 1 && bits != 4) {
    return false;
  }
  int colours = 1 << bits;
  int colourRowBytes = ((SIZE * bits + 31) / 32) * 4;
  int maskRowBytes = ((SIZE + 31) / 32) * 4;

  Put32(out, 40);
  Put32(out, SIZE);
  Put32(out, SIZE * 2);
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(bits));
  Put32(out, 0);
  Put32(out, static_cast<unsigned long>((colourRowBytes + maskRowBytes) * SIZE));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int i = 0; i < colours; ++i) {
    const BYTE *rgb = bits == 1 ? MONOCHROME_PALETTE[i] : STANDARD_PALETTE[i];
    out.push_back(rgb[2]);
    out.push_back(rgb[1]);
    out.push_back(rgb[0]);
    out.push_back(0);
  }
  for (int y = SIZE - 1; y >= 0; --y) {
    const char *row = image.rows[y];
    if (row == nullptr || std::strlen(row) != SIZE) {
      return false;
    }
    std::vector<BYTE> packed(static_cast<size_t>(colourRowBytes), 0);
    for (int x = 0; x < SIZE; ++x) {
      int index = HexDigit(row[x]);
      if (index < 0 || index >= colours) {
        return false;
      }
      int bitOffset = x * bits;
      packed[static_cast<size_t>(bitOffset / 8)] |=
          static_cast<BYTE>(index << (8 - bits - bitOffset % 8));
    }
    out.insert(out.end(), packed.begin(), packed.end());
  }
  // Fully opaque: every mask bit clear.
  out.insert(out.end(), static_cast<size_t>(maskRowBytes * SIZE), 0);
  return true;
}

const IconResource *FindIcon(const char *name) {
  for (size_t i = 0; i < ProgramResources.iconCount; ++i) {
    const IconResource &icon = ProgramResources.icons[i];
    if (std::strcmp(icon.name, name) == 0) {
      return &icon;
    }
  }
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_icon OUTPUT.ico\n");
    return 1;
  }
  const IconResource *icon = FindIcon("DECIMON");
  if (icon == nullptr) {
    std::fprintf(stderr, "write_icon: no icon DECIMON in the resources\n");
    return 1;
  }
  std::vector<std::vector<BYTE>> images;
  for (size_t i = 0; i < icon->count; ++i) {
    std::vector<BYTE> encoded;
    if (!EncodeImage(icon->images[i], encoded)) {
      std::fprintf(stderr, "write_icon: image %zu of DECIMON is malformed\n", i + 1);
      return 1;
    }
    images.push_back(encoded);
  }

  std::vector<BYTE> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, static_cast<unsigned>(images.size()));
  unsigned long offset = 6 + 16 * images.size();
  for (size_t i = 0; i < images.size(); ++i) {
    int bits = icon->images[i].bitsPerPixel;
    file.push_back(SIZE);
    file.push_back(SIZE);
    file.push_back(static_cast<BYTE>(1 << bits));
    file.push_back(0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(bits));
    Put32(file, images[i].size());
    Put32(file, offset);
    offset += images[i].size();
  }
  for (const std::vector<BYTE> &image : images) {
    file.insert(file.end(), image.begin(), image.end());
  }

  std::FILE *out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "write_icon: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
