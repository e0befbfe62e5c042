<?php
declare(strict_types=1);

require __DIR__ . '/vendor/autoload.php';

use App\Http\Router;

$router = new Router();
$router->get('/', function () {
    return 'Hello';
});

$response = $router->dispatch($_SERVER['REQUEST_METHOD'], $_SERVER['REQUEST_URI']);
echo $response;
