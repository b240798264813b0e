#pragma once

// The reply block in which every server page answers: 999, 3, the body length L, then L bytes of
// current-form records (the children of the reply's root section). It is read by
// CDataProvider::ReadReplyBlock; this header gives the writing side.

#include <cstdint>
#include <vector>

class CDataReceiver;
class CExtendData;

// The block of a reply whose root section holds the given children.
std::vector<unsigned char> MakeReplyBlock(CExtendData *root);
// Writes that block to the receiver. 0, or -1 with the text in the receiver's error text.
int WriteReplyBlock(CExtendData *root, CDataReceiver &receiver);
