#pragma once

#include "HttpClient/Kavlo.HttpClient.h"

#include <gtest/gtest.h>

// The error a send raises; a test failure when it raises none.
template <class Send>
Kavlo::Http::EHttpClientException SendFailure(Send send)
{
  try {
    send();
  } catch (const Kavlo::Http::EHttpClientException& e) {
    return e;
  }
  ADD_FAILURE() << "the send did not fail";
  return Kavlo::Http::EHttpClientException("", 0);
}
