// Shared helpers of the gl, host and e2e suites.
#pragma once
