// Byte amounts in the device report. The report module's format_byte_size
// is installed here at start-up; until then amounts print as plain bytes.
#pragma once
#include <cstdint>
#include <string>

using D3DByteSizeFormatter = std::string (*)(uint64_t bytes);
void D3D_SetByteSizeFormatter(D3DByteSizeFormatter f);
std::string D3D_FormatByteSize(uint64_t bytes);
