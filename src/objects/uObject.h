// The animated objects (placeholder).
#pragma once
