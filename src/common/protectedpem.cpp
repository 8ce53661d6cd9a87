// SPDX-FileCopyrightText: 2026 The SyncStatus developers
// SPDX-License-Identifier: Apache-2.0

#include "protectedpem.h"

#include <algorithm>

namespace logEncryption {

namespace {

// OpenSSL reads lines in pieces of this many bytes, and may find a block at the start of each.
constexpr int longestLine = 254;

bool mayStartLine(const QByteArray &pem, int at)
{
    const int from = std::max(0, at - longestLine);
    const auto before = QByteArray::fromRawData(pem.constData() + from, at - from);
    const QByteArray inLine = before.mid(before.lastIndexOf('\n') + 1);
    return inLine.isEmpty() || inLine.size() == longestLine || inLine == "\xef\xbb\xbf";
}

bool mayBeEncrypted(const QByteArray &pem, int at)
{
    const int end = pem.indexOf("\n-----", at);
    const auto block =
        QByteArray::fromRawData(pem.constData() + at, (end < 0 ? pem.size() : end) - at);
    return block.contains("Proc-Type:") || block.contains('\0');
}

} // namespace

int sizeWithoutQuestions(const QByteArray &pem, const QByteArray &name)
{
    const QByteArray begin = "-----" + name;
    for (int at = pem.indexOf(begin); at >= 0; at = pem.indexOf(begin, at + 1)) {
        const auto block = QByteArray::fromRawData(pem.constData() + at, pem.size() - at);
        if (mayStartLine(pem, at) &&
            (block.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY") || mayBeEncrypted(pem, at)))
            return at;
    }
    return pem.size();
}

} // namespace logEncryption
