// Shared helpers of the sample-folder generators.
#pragma once
