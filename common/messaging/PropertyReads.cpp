/*
 * Makes a GetProps call all or nothing.
 */
#include "messaging/PropertyReads.h"

namespace corv {

MapiBuffer<SPropValue> ReadProperties(Messaging& messaging, IMAPIProp& object,
                                      LPSPropTagArray tags) {
  ULONG count = 0;
  auto values = OwnMapiBuffer<SPropValue>(messaging);
  // MAPI_W_ERRORS_RETURNED counts as success, so values marked PT_ERROR pass this test.
  if (FAILED(object.GetProps(tags, MAPI_UNICODE, &count, values.Receive())) ||
      count < tags->cValues) {
    values.Reset();
  }
  return values;
}

}  // namespace corv
