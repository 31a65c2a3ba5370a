// Reads of an object's properties by a list of tags, the one way the deliverables
// read a store's, a folder's or a message's properties.
#pragma once

#include <algorithm>

#include "messaging/MessagingBuffers.h"
#include "platform/Mapi.h"

namespace corv {

// The values of one GetProps of object for tags, in tag order; an empty owner when the
// call fails, gives no buffer or gives fewer values than asked. A value the object
// lacks comes back with the type PT_ERROR, so each is checked for its type before use.
MapiBuffer<SPropValue> ReadProperties(Messaging& messaging, IMAPIProp& object,
                                      LPSPropTagArray tags);

template <ULONG Count>
MapiBuffer<SPropValue> ReadProperties(Messaging& messaging, IMAPIProp& object,
                                      const ULONG (&tags)[Count]) {
  SizedSPropTagArray<Count> asked;
  std::copy(tags, tags + Count, asked.aulPropTag);
  return ReadProperties(messaging, object, asked.Get());
}

}  // namespace corv
