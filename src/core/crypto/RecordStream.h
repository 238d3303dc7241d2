#pragma once
// One-pass readers of the two crypto records (see model/VaultJsonStream.h). Include only from .cpp
// files.

#include "crypto/KDFParams.h"
#include "crypto/SealedBoxData.h"
#include "json/DocumentReader.h"

namespace quenvar::VaultJsonStream {

KDFParams kdfParams(json::StreamValue value);
SealedBoxData sealedBox(json::StreamValue value);

}  // namespace quenvar::VaultJsonStream
