#pragma once

// The reply block in which every server page answers: 999, 3, the body length L, then L bytes of
// current-form records (the children of the reply's root section). It is read by
// CDataProvider::ReadReplyBlock; this header gives the writing side.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseLib/Core/ExtendDataSection.h"
#include "BaseLib/Core/RefPtr.h"

class CDataReceiver;
class CExtendData;

// The section a reply is read into: the reply's root (RootSection), with the block's items appended. Items read
// before damage in the block stay in the section; the damage is then raised as CThrow.
RefPtr<CExtendDataSection> NewReplyRoot();
void AppendBlockItems(CExtendDataSection &section, const unsigned char *bytes, std::size_t length);

// The block of a reply whose root section holds the given children.
std::vector<unsigned char> MakeReplyBlock(CExtendData *root);
// Writes that block to the receiver. 0, or -1 with the text in the receiver's error text.
int WriteReplyBlock(CExtendData *root, CDataReceiver &receiver);
